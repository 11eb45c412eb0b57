// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingskeys.h"
#include "support/dialogtesting.h"
#include "support/loopbackhttppeer.h"
#include "support/menuflowfixture.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/flows/actionstates.h"
#include "ui/flows/preferenceflow.h"

#include <QAction>
#include <QLineEdit>
#include <QtTest>

namespace {

// The URL field sits in row 0, column 1 of the form. A widget of another type there gives null,
// which accepted() would dereference.
QLineEdit *serverUrlField(QDialog *dialog)
{
    return qobject_cast<QLineEdit *>(rowWidget(dialog, 0, 1));
}

} // namespace

// Covers the rule that decides which menu actions are enabled, first on its own through
// actionStatesFor and applyActionStates, then through a whole run of the preference dialog. In a
// run, triggering preferenceAction opens the dialog, and accepting it must update the values in
// memory, the settings file and both actions.
class TestPreferenceFlow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void actionEnablingRule_data();
    void actionEnablingRule();
    void accepted_data();
    void accepted();

private:
    // As start-up does it, with the values as they are now.
    void connectFlow();
    // The callback gets the open dialog and has to answer it, or the run does not end.
    void runFlow(std::function<void(PrefDialog *)> answerDialog);

    std::unique_ptr<MenuFlowFixture> m_flow;
    std::unique_ptr<PrefDialog> m_dialog;
};

// Runs before each data row too, so no row sees values, settings or action states left by another.
void TestPreferenceFlow::init()
{
    m_flow.reset(new MenuFlowFixture);
    QVERIFY(m_flow->isValid());
    m_dialog.reset(new PrefDialog);
}

void TestPreferenceFlow::connectFlow()
{
    QObject::connect(&m_flow->preferenceAction, &QAction::triggered, m_dialog.get(),
                     PreferenceFlow(m_dialog.get(), m_flow->context()));
}

void TestPreferenceFlow::cleanup()
{
    // Every file here takes its writes: nothing may be reported as unsaved.
    QVERIFY2(m_flow->sink.shown.isEmpty(), qPrintable(m_flow->sink.shown.value(0).text));
    // The dialog goes first: that drops the connection while the fixture objects the flow points
    // to still exist.
    m_dialog.reset();
    m_flow.reset();
}

void TestPreferenceFlow::runFlow(std::function<void(PrefDialog *)> answerDialog)
{
    // A failure here leaves runFlow but not its caller; it is still recorded against the running
    // test.
    QVERIFY2(m_flow->run(m_flow->preferenceAction, answerDialog),
             "the preference dialog did not open");
}

void TestPreferenceFlow::actionEnablingRule_data()
{
    QTest::addColumn<QString>("serverUrl");
    QTest::addColumn<QString>("targetPrinter");
    QTest::addColumn<bool>("printerEnabled");
    QTest::addColumn<bool>("userEnabled");

    QTest::newRow("nothing set") << ""
                                 << "" << false << false;
    // The server URL gates both actions: a target printer alone enables nothing.
    QTest::newRow("printer without server") << ""
                                            << "http://abc:8077" << false << false;
    QTest::newRow("server only") << "http://s"
                                 << "" << true << false;
    QTest::newRow("both") << "http://s"
                          << "http://abc:8077" << true << true;
    // A single space is not empty, so it counts as a server; the text is not trimmed first. The
    // next row shows the same for the printer.
    QTest::newRow("blank server counts") << " "
                                         << "" << true << false;
    QTest::newRow("blank printer counts") << "http://s"
                                          << " " << true << true;
}

void TestPreferenceFlow::actionEnablingRule()
{
    QFETCH(QString, serverUrl);
    QFETCH(QString, targetPrinter);
    QFETCH(bool, printerEnabled);
    QFETCH(bool, userEnabled);

    const ActionStates states = actionStatesFor(serverUrl, targetPrinter);
    QCOMPARE(states.printerEnabled, printerEnabled);
    QCOMPARE(states.userEnabled, userEnabled);

    QAction printerAction, userAction;
    printerAction.setEnabled(!printerEnabled);
    userAction.setEnabled(!userEnabled);
    MenuActions menu;
    menu.printer = &printerAction;
    menu.user = &userAction;
    SettingsValues values;
    values.serverUrl = serverUrl;
    values.targetPrinter = targetPrinter;
    updateMenuActions(menu, values, MenuChange::ServerUrl);
    QCOMPARE(printerAction.isEnabled(), printerEnabled);
    QCOMPARE(userAction.isEnabled(), userEnabled);
}

void TestPreferenceFlow::accepted_data()
{
    QTest::addColumn<QString>("printerAtConnection");
    QTest::addColumn<QString>("printerNow");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("printerEnabled");
    QTest::addColumn<bool>("userEnabled");

    // The printer stays set here, yet clearing the server URL must disable the user action as
    // well.
    QTest::newRow("empty disables both") << "http://abc:8077"
                                         << "http://abc:8077"
                                         << "" << false << false;
    QTest::newRow("server, no printer") << ""
                                        << ""
                                        << "http://192.168.1.10" << true << false;
    QTest::newRow("server and printer") << "http://abc:8077"
                                        << "http://abc:8077"
                                        << "http://192.168.1.10" << true << true;
    // The printer chosen during the run counts, not the one read at start-up.
    QTest::newRow("printer chosen since start-up") << ""
                                                   << "http://abc:8077"
                                                   << "http://192.168.1.10" << true << true;
    QTest::newRow("printer emptied since start-up") << "http://abc:8077"
                                                    << ""
                                                    << "http://192.168.1.10" << true << false;
    // Outer blanks, port, path and trailing slash must all reach the values and the file as typed.
    QTest::newRow("stored as typed") << ""
                                     << ""
                                     << " http://s:8080/path/ " << true << false;
}

void TestPreferenceFlow::accepted()
{
    QFETCH(QString, printerAtConnection);
    QFETCH(QString, printerNow);
    QFETCH(QString, typed);
    QFETCH(bool, printerEnabled);
    QFETCH(bool, userEnabled);

    // The order matters: the first printer is in place when the flow is connected, and the second
    // replaces it before the run. A flow that remembered the first would fail the two rows where
    // they differ.
    m_flow->values.targetPrinter = printerAtConnection;
    m_flow->values.serverUrl = QStringLiteral("http://old");
    connectFlow();
    // Opposite to the expected result, so the run itself must set both actions.
    m_flow->printerAction.setEnabled(!printerEnabled);
    m_flow->userAction.setEnabled(!userEnabled);
    m_flow->values.targetPrinter = printerNow;

    QString shown;
    // Capturing locals by reference works because the dialog is answered before runFlow returns.
    runFlow([&](PrefDialog *dialog) {
        QLineEdit *field = serverUrlField(dialog);
        shown = field->text();
        // Without this the typed keys would mix with the old URL, and the row with empty text
        // would leave that URL in place.
        field->clear();
        QTest::keyClicks(field, typed);
        answer(dialog, Answer::Ok);
    });

    QCOMPARE(shown, QStringLiteral("http://old"));
    QCOMPARE(m_flow->values.serverUrl, typed);
    // Checked apart from the value, because in the row with empty text a missing key could look
    // like a stored empty string.
    QVERIFY(m_flow->file.fileHas(SERVER_URL));
    QCOMPARE(m_flow->file.fileValue(SERVER_URL), typed);
    QCOMPARE(m_flow->printerAction.isEnabled(), printerEnabled);
    QCOMPARE(m_flow->userAction.isEnabled(), userEnabled);
}

QTEST_MAIN(TestPreferenceFlow)
#include "tst_preferenceflow.moc"
