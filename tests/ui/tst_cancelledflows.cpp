// SPDX-License-Identifier: GPL-3.0-or-later
// Every menu dialog ended without "ok" (its cancel button, Escape, the window closed): the
// flow logs its cancel line and leaves the values, the settings file, the menu entries and the
// peers as they were; opened again, the dialog shows what is stored, not the cancelled edit.
#include "core/settingskeys.h"
#include "support/dialogtesting.h"
#include "support/logcapture.h"
#include "support/menuflowfixture.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/preferenceflow.h"
#include "ui/flows/printerflow.h"
#include "ui/flows/userflow.h"

#include <QAction>
#include <QLineEdit>
#include <QtTest>

namespace {

// Preset as a stored value, so that a cancelled dialog that cleared or replaced it fails the
// comparison.
const QString directInfo =
    QStringLiteral(R"({"brand":"Acme","deviceName":"Hall","ip":"10.0.0.7"})");

// Column 1 of a row holds its editor. The result is null when that cell is no QLineEdit, and
// callers use it unchecked, so the row numbers below must follow the dialogs' layout.
QLineEdit *field(QDialog *dialog, int row)
{
    return qobject_cast<QLineEdit *>(rowWidget(dialog, row, 1));
}

// Clears first because the dialog opens with the stored text, which the keys would otherwise be
// added to.
void type(QLineEdit *edit, const QString &text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

class TestCancelledFlows : public QObject
{
    Q_OBJECT

private slots:
    void cancelled_data();
    void cancelled();
};

// Crosses three flows with three ways of leaving: nine rows, named like "printer/escape".
void TestCancelledFlows::cancelled_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("cancelLine");
    QTest::addColumn<QStringList>("untouchedKeys");
    // The first field as the dialog shows the stored values.
    QTest::addColumn<QString>("storedShown");

    // "<server>" stands for an address known only once the peer listens; the test fills it in.
    const struct
    {
        const char *flow;
        const char *line;
        QStringList keys;
        const char *shown;
    } flows[] = {
        {"printer", "printer dialog is cancelled", {TARGET_PRINTER, DIRECT_INFO}, "abc"},
        {"user", "user dialog is cancelled", {CURRENT_USER}, "alice"},
        {"preference", "pref dialog is cancelled.", {SERVER_URL}, "<server>"},
    };
    const QList<QPair<const char *, Answer>> ways = {{"cancel button", Answer::Cancel},
                                                     {"escape", Answer::Escape},
                                                     {"window closed", Answer::Close}};
    for (const auto &f : flows) {
        for (const auto &way : ways) {
            QTest::addRow("%s/%s", f.flow, way.first)
                << QString::fromLatin1(f.flow) << int(way.second) << QString::fromLatin1(f.line)
                << f.keys << QString::fromLatin1(f.shown);
        }
    }
}

void TestCancelledFlows::cancelled()
{
    QFETCH(QString, flow);
    QFETCH(int, how);
    QFETCH(QString, cancelLine);
    QFETCH(QStringList, untouchedKeys);
    QFETCH(QString, storedShown);

    MenuFlowFixture f;
    QVERIFY(f.isValid());
    LoopbackHttpPeer server; // the sign-in service: a cancelled sign-in never reaches it
    QVERIFY(server.listen());
    // Set in memory only, not in the settings file: a key found in the file afterwards was written
    // by the flow.
    f.values.targetPrinter = QStringLiteral("http://abc:8077");
    f.values.currentUser = QStringLiteral("alice");
    f.values.serverUrl = server.baseUrl();
    f.values.directInfo = directInfo;
    storedShown.replace(QStringLiteral("<server>"), server.baseUrl());
    const SettingsValues before = f.values;
    f.printerAction.setText(QStringLiteral("printer before"));
    f.userAction.setText(QStringLiteral("user before"));
    // The other entries in a state an accepted dialog would change.
    f.printerAction.setEnabled(flow == QLatin1String("printer"));
    // A disabled QAction does not trigger, so the entry under test must be enabled. In the
    // preference rows both of these are disabled, and a flow that enabled them would be noticed.
    f.userAction.setEnabled(flow == QLatin1String("user"));

    PrinterDialog printerDialog;
    UserDialog userDialog;
    PrefDialog prefDialog;
    QAction *entry = nullptr;
    if (flow == QLatin1String("printer")) {
        entry = &f.printerAction;
        // The dialog is also the connection's context object, so the flow, which was given a
        // pointer to it, is no longer called once the dialog is gone.
        QObject::connect(entry, &QAction::triggered, &printerDialog,
                         PrinterFlow(&printerDialog, f.context()));
    } else if (flow == QLatin1String("user")) {
        entry = &f.userAction;
        QObject::connect(entry, &QAction::triggered, &userDialog,
                         UserFlow(&userDialog, f.context()));
    } else {
        entry = &f.preferenceAction;
        QObject::connect(entry, &QAction::triggered, &prefDialog,
                         PreferenceFlow(&prefDialog, f.context()));
    }
    const bool printerEnabled = f.printerAction.isEnabled();
    const bool userEnabled = f.userAction.isEnabled();

    // Edits every field a user would, then leaves without "ok".
    LogCapture log;
    QVERIFY2(f.run<QDialog>(*entry,
                            [&](QDialog *dialog) {
                                if (flow == QLatin1String("printer")) {
                                    // Address and port of the fixture's own station, a peer that
                                    // records requests: if the cancelled edit were tried out after
                                    // all, the request would show up there.
                                    type(field(dialog, 1), QStringLiteral("127.0.0.1"));
                                    type(field(dialog, 2), QString::number(f.station.port()));
                                } else if (flow == QLatin1String("user")) {
                                    type(field(dialog, 0), QStringLiteral("bob"));
                                    type(field(dialog, 1), QStringLiteral("pw"));
                                } else {
                                    type(field(dialog, 0), QStringLiteral("http://edited"));
                                }
                                // The table carries the way of leaving as an int; it becomes an
                                // Answer again here.
                                answer(dialog, Answer(how));
                            }),
             "the dialog did not open");

    QVERIFY2(log.contains(cancelLine), qPrintable(log.lines().join(QLatin1Char('\n'))));
    QCOMPARE(f.values.targetPrinter, before.targetPrinter);
    QCOMPARE(f.values.currentUser, before.currentUser);
    QCOMPARE(f.values.serverUrl, before.serverUrl);
    QCOMPARE(f.values.directInfo, before.directInfo);
    // The values in memory can be right while the file was still written, so the file is checked
    // separately.
    for (const QString &key : untouchedKeys)
        QVERIFY2(!f.file.fileHas(key), qPrintable(key));
    QCOMPARE(f.printerAction.text(), QStringLiteral("printer before"));
    QCOMPARE(f.userAction.text(), QStringLiteral("user before"));
    QCOMPARE(f.printerAction.isEnabled(), printerEnabled);
    QCOMPARE(f.userAction.isEnabled(), userEnabled);
    // Neither the station typed into the printer dialog nor the sign-in server may have been
    // contacted.
    QVERIFY(f.station.requests().isEmpty());
    QVERIFY(server.requests().isEmpty());
    // value(0) gives an empty Notification when nothing was shown, so building the message is fine
    // even when the check passes.
    QVERIFY2(f.sink.shown.isEmpty(), qPrintable(f.sink.shown.value(0).text));

    QString shown;
    // The same dialog object opens a second time, so text left over from the cancelled edit would
    // still be in its fields.
    QVERIFY(f.run<QDialog>(*entry, [&](QDialog *dialog) {
        shown = field(dialog, flow == QLatin1String("printer") ? 1 : 0)->text();
        answer(dialog, Answer::Cancel);
    }));
    QCOMPARE(shown, storedShown);
}

QTEST_MAIN(TestCancelledFlows)
#include "tst_cancelledflows.moc"
