// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingskeys.h"
#include "support/dialogtesting.h"
#include "support/loopbackhttppeer.h"
#include "support/menuflowfixture.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/preferenceflow.h"
#include "ui/flows/printerflow.h"
#include "ui/flows/userflow.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QtTest>

namespace {

// Checks which keys an accepted dialog leaves in an empty user's settings file when all the values
// came from the machine-wide one. For each row init() starts a server and a station and writes
// their addresses to the machine-wide file. The test then loads the merged settings, triggers one
// flow whose dialog a callback accepts, and compares the keys in the user's file with the row's
// list. Snapshots taken before the flow show that the administrator's file and its directory stay
// the same.
const QString machineDirectInfo =
    QStringLiteral(R"({"brand":"Kyocera","deviceName":"Floor 2","ip":"192.168.10.21"})");

// Gives an empty array for a file that cannot be opened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Null if the row's field is not a QLineEdit, so the row numbers must match the dialog's layout.
QLineEdit *lineEdit(QDialog *dialog, int row)
{
    return qobject_cast<QLineEdit *>(rowWidget(dialog, row, 1));
}

} // namespace

// A first-run user on a workstation whose administrator set all four values: each accepted
// dialog writes to the user's file only the keys its own flow owns, and the machine-wide file
// is never written.
class TestMachineDefaultFlows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void acceptedFlowWritesOnlyItsKeys_data();
    void acceptedFlowWritesOnlyItsKeys();

private:
    std::unique_ptr<MenuFlowFixture> m_flow;
    std::unique_ptr<QTemporaryDir> m_machineDir;
    // Made anew for each row, so it starts without recorded requests; the station comes with the
    // fixture.
    std::unique_ptr<LoopbackHttpPeer> m_server;
    QString m_machinePath;
};

// The order matters: the station and the server must be listening before their addresses can go
// into the machine-wide file.
void TestMachineDefaultFlows::init()
{
    m_machineDir.reset(new QTemporaryDir);
    QVERIFY(m_machineDir->isValid());
    m_machinePath = m_machineDir->filePath(QStringLiteral("talvikclient.ini"));
    m_flow.reset(new MenuFlowFixture(m_machinePath));
    QVERIFY(m_flow->isValid());
    QVERIFY(m_flow->station.port() > 5000);
    m_server.reset(new LoopbackHttpPeer);
    QVERIFY(m_server->listen());
    m_server->setResponse(
        "/apis/core/checkuserpassword",
        CannedResponse::json(R"({"code":200,"msg":"welcome","data":{"username":"bob"}})"));

    // Written to disk when this object ends with init(), before the test body reads the file. No
    // key is locked, so the four values are defaults that the user may replace.
    QSettings machine(m_machinePath, QSettings::IniFormat);
    machine.setValue(SERVER_URL, m_server->baseUrl());
    machine.setValue(TARGET_PRINTER, m_flow->station.baseUrl());
    machine.setValue(CURRENT_USER, QStringLiteral("kiosk"));
    machine.setValue(DIRECT_INFO, machineDirectInfo);
}

void TestMachineDefaultFlows::cleanup()
{
    // The directory goes last, after the fixture that was given a path in it.
    m_server.reset();
    m_flow.reset();
    m_machineDir.reset();
}

void TestMachineDefaultFlows::acceptedFlowWritesOnlyItsKeys_data()
{
    QTest::addColumn<QString>("flow");
    // List the keys in sorted order: the test sorts the keys of the user's file but not this list.
    QTest::addColumn<QStringList>("written");
    QTest::newRow("preference") << QStringLiteral("preference") << QStringList{SERVER_URL};
    QTest::newRow("printer") << QStringLiteral("printer")
                             << QStringList{DIRECT_INFO, TARGET_PRINTER};
    // Signing out must leave the key in the user's file with no name in it. Were it missing, the
    // next read would fall back to the administrator's "kiosk".
    QTest::newRow("sign-out") << QStringLiteral("sign-out") << QStringList{CURRENT_USER};
    QTest::newRow("sign-in") << QStringLiteral("sign-in") << QStringList{CURRENT_USER};
}

void TestMachineDefaultFlows::acceptedFlowWritesOnlyItsKeys()
{
    QFETCH(QString, flow);
    QFETCH(QStringList, written);

    const QByteArray machineBefore = fileBytes(m_machinePath);
    // Hidden entries are listed too, so a lock or temporary file left beside the settings file
    // would show.
    const QStringList machineDirBefore =
        QDir(m_machineDir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    SettingsValues &values = m_flow->values;
    values = m_flow->file.settings().read().values;
    // The user's file is still empty, so these values can only have come from the machine-wide
    // one.
    QCOMPARE(values.serverUrl, m_server->baseUrl());
    QCOMPARE(values.directInfo, machineDirectInfo);

    QAction action;
    PrefDialog prefDialog;
    PrinterDialog printerDialog;
    UserDialog userDialog;
    std::shared_ptr<ModalWatch> answered;
    if (flow == QLatin1String("preference")) {
        QObject::connect(&action, &QAction::triggered, &prefDialog,
                         PreferenceFlow(&prefDialog, m_flow->context()));
        // Accepted untouched: the flow must store the address it filled in itself, although it
        // equals the default.
        answered = whenModal<PrefDialog>([](PrefDialog *dialog) { dialog->accept(); });
    } else if (flow == QLatin1String("printer")) {
        QObject::connect(&action, &QAction::triggered, &printerDialog,
                         PrinterFlow(&printerDialog, m_flow->context()));
        answered = whenModal<PrinterDialog>([](PrinterDialog *dialog) { dialog->accept(); });
    } else {
        QObject::connect(&action, &QAction::triggered, &userDialog,
                         UserFlow(&userDialog, m_flow->context()));
        // Both rows use UserFlow; an empty name in the dialog asks for signing out.
        const bool signIn = flow == QLatin1String("sign-in");
        answered = whenModal<UserDialog>([signIn](UserDialog *dialog) {
            lineEdit(dialog, 0)->setText(signIn ? QStringLiteral("bob") : QString());
            lineEdit(dialog, 1)->setText(signIn ? QStringLiteral("pw") : QString());
            dialog->accept();
        });
    }
    // Runs the flow to its end, dialog included, so the callback has to be set up before this.
    action.trigger();
    QVERIFY(*answered);

    // Opened after the flow has finished, to read what reached the disk.
    QSettings userFile(m_flow->file.expectedPath(), QSettings::IniFormat);
    QStringList keys = userFile.allKeys();
    keys.sort();
    QCOMPARE(keys, written);
    // What the flow wrote is what it works with, the default it was primed with included.
    if (flow == QLatin1String("preference"))
        QCOMPARE(userFile.value(SERVER_URL).toString(), m_server->baseUrl());
    if (flow == QLatin1String("printer")) {
        QCOMPARE(userFile.value(TARGET_PRINTER).toString(), m_flow->station.baseUrl());
        QCOMPARE(userFile.value(DIRECT_INFO).toString(), machineDirectInfo);
    }
    if (flow == QLatin1String("sign-in")) {
        QCOMPARE(userFile.value(CURRENT_USER).toString(), QStringLiteral("bob"));
        QVERIFY(m_flow->station.waitForRequests(1));
        // The request joins both sources: the name typed now and the ip from the administrator's
        // device info.
        QCOMPARE(m_flow->station.requests().constFirst().body,
                 QByteArray(R"({"direct":"192.168.10.21","username":"bob"})"));
    }

    // The bytes show a change inside the file, the listing below a file added to or removed from
    // its directory.
    QCOMPARE(fileBytes(m_machinePath), machineBefore);
    QCOMPARE(QDir(m_machineDir->path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             machineDirBefore);
}

QTEST_MAIN(TestMachineDefaultFlows)
#include "tst_machinedefaultflows.moc"
