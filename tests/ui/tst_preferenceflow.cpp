// SPDX-License-Identifier: GPL-3.0-or-later
#include "actionstates.h"
#include "dialogtesting.h"
#include "loopbackhttppeer.h"
#include "prefdialog.h"
#include "preferenceflow.h"
#include "recordingsink.h"
#include "settingsfile.h"
#include "settingskeys.h"

#include <QAction>
#include <QLineEdit>
#include <QtTest>

namespace {

QLineEdit *serverUrlField(QDialog *dialog)
{
    return qobject_cast<QLineEdit *>(rowWidget(dialog, 0, 1));
}

} // namespace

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
    void cancelled_data();
    void cancelled();

private:
    // As start-up does it, with the values as they are now.
    void connectFlow();
    void runFlow(std::function<void(PrefDialog *)> answerDialog);

    std::unique_ptr<SettingsFile> m_file;
    std::unique_ptr<PrefDialog> m_dialog;
    std::unique_ptr<QAction> m_prefAction;
    std::unique_ptr<QAction> m_printerAction;
    std::unique_ptr<QAction> m_userAction;
    SettingsValues m_values;
    RecordingSink m_sink;
};

void TestPreferenceFlow::init()
{
    m_file.reset(new SettingsFile);
    QVERIFY(m_file->isValid());
    m_dialog.reset(new PrefDialog);
    m_prefAction.reset(new QAction);
    m_printerAction.reset(new QAction);
    m_userAction.reset(new QAction);
    m_values = SettingsValues();
}

void TestPreferenceFlow::connectFlow()
{
    QObject::connect(m_prefAction.get(), &QAction::triggered, m_dialog.get(),
                     PreferenceFlow(m_dialog.get(), m_values, m_file->settings(),
                                    m_printerAction.get(), m_userAction.get(), &m_sink));
}

void TestPreferenceFlow::cleanup()
{
    // Every file here takes its writes: nothing may be reported as unsaved.
    QVERIFY2(m_sink.shown.isEmpty(), qPrintable(m_sink.shown.value(0).text));
    m_sink.shown.clear();
    m_dialog.reset();
    m_file.reset();
}

void TestPreferenceFlow::runFlow(std::function<void(PrefDialog *)> answerDialog)
{
    auto answered = whenModal<PrefDialog>(answerDialog);
    m_prefAction->trigger();
    QVERIFY2(*answered, "the preference dialog did not open");
}

void TestPreferenceFlow::actionEnablingRule_data()
{
    QTest::addColumn<QString>("serverUrl");
    QTest::addColumn<QString>("targetPrinter");
    QTest::addColumn<bool>("printerEnabled");
    QTest::addColumn<bool>("userEnabled");

    QTest::newRow("nothing set") << ""
                                 << "" << false << false;
    QTest::newRow("printer without server") << ""
                                            << "http://abc:8077" << false << false;
    QTest::newRow("server only") << "http://s"
                                 << "" << true << false;
    QTest::newRow("both") << "http://s"
                          << "http://abc:8077" << true << true;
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
    applyActionStates(states, &printerAction, &userAction);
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

    m_values.targetPrinter = printerAtConnection;
    m_values.serverUrl = QStringLiteral("http://old");
    connectFlow();
    m_printerAction->setEnabled(!printerEnabled);
    m_userAction->setEnabled(!userEnabled);
    m_values.targetPrinter = printerNow;

    QString shown;
    runFlow([&](PrefDialog *dialog) {
        QLineEdit *field = serverUrlField(dialog);
        shown = field->text();
        field->clear();
        QTest::keyClicks(field, typed);
        answer(dialog, Answer::Ok);
    });

    QCOMPARE(shown, QStringLiteral("http://old"));
    QCOMPARE(m_values.serverUrl, typed);
    QVERIFY(m_file->fileHas(SERVER_URL));
    QCOMPARE(m_file->fileValue(SERVER_URL), typed);
    QCOMPARE(m_printerAction->isEnabled(), printerEnabled);
    QCOMPARE(m_userAction->isEnabled(), userEnabled);
}

void TestPreferenceFlow::cancelled_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("cancel button") << int(Answer::Cancel);
    QTest::newRow("escape") << int(Answer::Escape);
    QTest::newRow("window closed") << int(Answer::Close);
}

void TestPreferenceFlow::cancelled()
{
    QFETCH(int, how);

    m_values.serverUrl = QStringLiteral("http://stored");
    m_values.targetPrinter = QStringLiteral("http://abc:8077");
    m_printerAction->setEnabled(false);
    m_userAction->setEnabled(false);
    connectFlow();

    LogCapture log;
    runFlow([&](PrefDialog *dialog) {
        QLineEdit *field = serverUrlField(dialog);
        field->clear();
        QTest::keyClicks(field, QStringLiteral("http://edited"));
        answer(dialog, Answer(how));
    });

    QVERIFY(log.contains(QStringLiteral("pref dialog is cancelled.")));
    QCOMPARE(m_values.serverUrl, QStringLiteral("http://stored"));
    QVERIFY(!m_file->fileHas(SERVER_URL));
    QVERIFY(!m_printerAction->isEnabled());
    QVERIFY(!m_userAction->isEnabled());

    // The cancelled edit is not shown again.
    QString shown;
    runFlow([&](PrefDialog *dialog) {
        shown = serverUrlField(dialog)->text();
        answer(dialog, Answer::Cancel);
    });
    QCOMPARE(shown, QStringLiteral("http://stored"));
}

QTEST_MAIN(TestPreferenceFlow)
#include "tst_preferenceflow.moc"
