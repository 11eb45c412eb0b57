// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingskeys.h"
#include "core/util.h"
#include "support/dialogtesting.h"
#include "support/loopbackhttppeer.h"
#include "support/menuflowfixture.h"
#include "ui/dialogs/lockedfield.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/preferenceflow.h"
#include "ui/flows/printerflow.h"
#include "ui/flows/userflow.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTranslator>
#include <QtTest>
#include <memory>

namespace {

// Runs the preference, printer, sign-in and sign-out flows against a machine-wide settings file
// that locks some keys, and checks that the administrator's value for a locked key wins over the
// stored and the typed one. A data row decides what both settings files hold; the test writes
// them, reads them through the settings store into the fixture's values and triggers an action
// bound to the flow. A callback armed beforehand edits and accepts the modal dialog. The lambdas
// before() and after() then give the expected values, and the requests recorded by the loopback
// peers show whose address was used.
const QStringList ALL_KEYS = {TARGET_PRINTER, CURRENT_USER, SERVER_URL, DIRECT_INFO};

// The two device infos differ in their ip, which a station receives as "direct", so a request
// tells whose device the flow worked with. Neither is empty, so the printer dialog's device box
// starts checked in every row.
const QString machineDirectInfo =
    QStringLiteral(R"({"brand":"Kyocera","deviceName":"Floor 2","ip":"192.168.10.21"})");
const QString userDirectInfo =
    QStringLiteral(R"({"brand":"HP","deviceName":"Desk","ip":"192.168.10.99"})");

// The row must hold a QLineEdit as its field: for another widget the cast gives null, and the
// callers use the pointer at once.
QLineEdit *lineEdit(QDialog *dialog, int row)
{
    return qobject_cast<QLineEdit *>(rowWidget(dialog, row, 1));
}

// A file that cannot be opened reads as empty, the same as a file without content.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A widget the user cannot change, saying that the administrator set it; or a free one.
bool showsLocked(QWidget *widget, bool locked)
{
    auto *edit = qobject_cast<QLineEdit *>(widget);
    // A read-only line edit is still enabled, so it has to be asked for isReadOnly(); other
    // widgets, such as the check box, count as locked when disabled.
    const bool unchangeable = edit != nullptr ? edit->isReadOnly() : !widget->isEnabled();
    return unchangeable == locked &&
           widget->toolTip() == (locked ? lockedFieldToolTip() : QString());
}

} // namespace

// The administrator's file locks some keys; the user's file holds values of its own or none.
// Each menu flow is then run with the user trying to change everything its dialog shows: what
// the loopback stations and servers receive, what the flow works with and what the user's
// file holds afterwards.
class TestLockedKeyFlows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lockedKeys_data();
    void lockedKeys();
    void toolTipInTheCatalogue();

private:
    // Made anew for each data row, unlike the peers below, which live as long as the test object.
    std::unique_ptr<MenuFlowFixture> m_flow;
    std::unique_ptr<QTemporaryDir> m_machineDir;
    QString m_machinePath;
    // Where each value leads: the machine-wide one, the user's own and the one typed now.
    LoopbackHttpPeer m_machineStation, m_userStation, m_typedStation;
    LoopbackHttpPeer m_machineServer, m_userServer, m_typedServer;
};

// Runs before every data row. The settings files start fresh, while the six peers keep listening
// on the port they got the first time; a port of 0 marks a peer that has not started yet. Their
// recorded requests are cleared, or those of an earlier row would count in this one.
void TestLockedKeyFlows::init()
{
    m_machineDir.reset(new QTemporaryDir);
    QVERIFY(m_machineDir->isValid());
    m_machinePath = m_machineDir->filePath(QStringLiteral("talvikclient.ini"));
    // The fixture gets the path before a file exists there; lockedKeys() writes it before the
    // first read.
    m_flow.reset(new MenuFlowFixture(m_machinePath));
    QVERIFY(m_flow->isValid());
    for (LoopbackHttpPeer *station : {&m_machineStation, &m_userStation, &m_typedStation}) {
        station->clearRequests();
        if (station->port() == 0)
            QVERIFY(station->listen());
        QVERIFY(station->port() > 5000);
        station->setResponse("/ipinfo", CannedResponse::json(R"({"code":"200"})"));
        station->setResponse("/remove", CannedResponse::json(R"({"code":"200"})"));
    }
    for (LoopbackHttpPeer *server : {&m_machineServer, &m_userServer, &m_typedServer}) {
        server->clearRequests();
        if (server->port() == 0)
            QVERIFY(server->listen());
        // The reply names bob even in the rows that lock CURRENT_USER, where after() still expects
        // "kiosk".
        server->setResponse(
            "/apis/core/checkuserpassword",
            CannedResponse::json(R"({"code":200,"msg":"welcome","data":{"username":"bob"}})"));
    }
}

void TestLockedKeyFlows::cleanup()
{
    // The fixture goes first, since it was given a path inside the directory that is removed next.
    m_flow.reset();
    m_machineDir.reset();
}

void TestLockedKeyFlows::lockedKeys_data()
{
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QStringList>("locked");
    // With false the user's file stays empty, so each key starts from the machine-wide value, and
    // an untouched key must still be missing from the user's file at the end.
    QTest::addColumn<bool>("userHolds"); // the user's file has a value of its own for each key

    const QStringList none;
    QTest::newRow("preference, free") << QStringLiteral("preference") << none << true;
    QTest::newRow("preference, server locked")
        << QStringLiteral("preference") << QStringList{SERVER_URL} << true;
    QTest::newRow("preference, server locked, user's file empty")
        << QStringLiteral("preference") << QStringList{SERVER_URL} << false;
    QTest::newRow("preference, others locked")
        << QStringLiteral("preference") << QStringList{TARGET_PRINTER, DIRECT_INFO} << true;
    QTest::newRow("printer, free") << QStringLiteral("printer") << none << true;
    QTest::newRow("printer, station locked")
        << QStringLiteral("printer") << QStringList{TARGET_PRINTER} << true;
    QTest::newRow("printer, device locked")
        << QStringLiteral("printer") << QStringList{DIRECT_INFO} << true;
    QTest::newRow("printer, both locked, user's file empty")
        << QStringLiteral("printer") << QStringList{TARGET_PRINTER, DIRECT_INFO} << false;
    QTest::newRow("sign-in, free") << QStringLiteral("sign-in") << none << true;
    QTest::newRow("sign-in, server locked")
        << QStringLiteral("sign-in") << QStringList{SERVER_URL} << true;
    QTest::newRow("sign-in, user locked")
        << QStringLiteral("sign-in") << QStringList{CURRENT_USER} << true;
    QTest::newRow("sign-in, all locked") << QStringLiteral("sign-in") << ALL_KEYS << false;
    QTest::newRow("sign-out, free") << QStringLiteral("sign-out") << none << true;
    QTest::newRow("sign-out, user locked")
        << QStringLiteral("sign-out") << QStringList{CURRENT_USER} << true;
}

void TestLockedKeyFlows::lockedKeys()
{
    QFETCH(QString, flow);
    QFETCH(QStringList, locked);
    QFETCH(bool, userHolds);

    // Each origin has its own station and server, hence its own port: the peer that gets a request
    // reveals which of the values was used.
    const QHash<QString, QString> machine = {{TARGET_PRINTER, m_machineStation.baseUrl()},
                                             {CURRENT_USER, QStringLiteral("kiosk")},
                                             {SERVER_URL, m_machineServer.baseUrl()},
                                             {DIRECT_INFO, machineDirectInfo}};
    const QHash<QString, QString> user = {{TARGET_PRINTER, m_userStation.baseUrl()},
                                          {CURRENT_USER, QStringLiteral("alice")},
                                          {SERVER_URL, m_userServer.baseUrl()},
                                          {DIRECT_INFO, userDirectInfo}};
    // What the user tries to set in this flow's dialog.
    QHash<QString, QString> typed;
    if (flow == QLatin1String("preference"))
        typed.insert(SERVER_URL, m_typedServer.baseUrl());
    if (flow == QLatin1String("printer")) {
        typed.insert(TARGET_PRINTER, m_typedStation.baseUrl());
        // Empty because the callback clears the device box, which stands for no direct device.
        typed.insert(DIRECT_INFO, QString());
    }
    if (flow == QLatin1String("sign-in"))
        typed.insert(CURRENT_USER, QStringLiteral("bob"));
    if (flow == QLatin1String("sign-out"))
        typed.insert(CURRENT_USER, QString());

    {
        // The block ends the QSettings object, whose destructor writes the file out; the byte
        // snapshot and the store's read below depend on that.
        QSettings file(m_machinePath, QSettings::IniFormat);
        for (const QString &key : ALL_KEYS)
            file.setValue(key, machine.value(key));
        // Rows without locks leave the key out altogether instead of storing an empty list.
        if (!locked.isEmpty())
            file.setValue(LOCKED_KEYS, locked);
    }
    if (userHolds) {
        QSettings file(m_flow->file.expectedPath(), QSettings::IniFormat);
        for (const QString &key : ALL_KEYS)
            file.setValue(key, user.value(key));
    }
    const QByteArray machineBefore = fileBytes(m_machinePath);

    SettingsStore &settings = m_flow->file.settings();
    // A reference into the fixture, so the checks after the flow see what the flow changed there.
    SettingsValues &values = m_flow->values;
    values = settings.read().values;
    // The value a key has before the flow runs: the machine-wide one if the key is locked or the
    // user has none, else the user's. With the server locked and a filled user's file, SERVER_URL
    // gives the machine server's address and CURRENT_USER gives "alice".
    auto before = [&](const QString &key) {
        return locked.contains(key) || !userHolds ? machine.value(key) : user.value(key);
    };
    // Checked before a dialog opens, so that a wrong merge of the two files is not mistaken for a
    // fault of the flow.
    for (const QString &key : ALL_KEYS) {
        QCOMPARE(settingsValue(values, key), before(key));
        QCOMPARE(settings.isLocked(key), locked.contains(key));
    }

    QAction action;
    PrefDialog prefDialog;
    PrinterDialog printerDialog;
    UserDialog userDialog;
    std::shared_ptr<ModalWatch> answered;
    // Carries the verdict out of the callback: a failing QVERIFY inside the lambda would return
    // from the lambda alone, and the test would go on.
    bool fieldsShown = false;
    if (flow == QLatin1String("preference")) {
        QObject::connect(&action, &QAction::triggered, &prefDialog,
                         PreferenceFlow(&prefDialog, m_flow->context()));
        answered = whenModal<PrefDialog>([&](PrefDialog *dialog) {
            QLineEdit *url = lineEdit(dialog, 0);
            fieldsShown =
                showsLocked(url, locked.contains(SERVER_URL)) && url->text() == before(SERVER_URL);
            // setText() changes a read-only field too, so even in the locked rows the dialog is
            // accepted with the typed address in it, and the flow has to keep that value out.
            url->setText(typed.value(SERVER_URL));
            dialog->accept();
        });
    } else if (flow == QLatin1String("printer")) {
        QObject::connect(&action, &QAction::triggered, &printerDialog,
                         PrinterFlow(&printerDialog, m_flow->context()));
        answered = whenModal<PrinterDialog>([&](PrinterDialog *dialog) {
            // One key, TARGET_PRINTER, governs the first three rows of the dialog together; the
            // device box in the fourth follows DIRECT_INFO.
            const bool station = locked.contains(TARGET_PRINTER);
            auto *device = qobject_cast<QCheckBox *>(rowWidget(dialog, 3, 1));
            fieldsShown = showsLocked(rowWidget(dialog, 0, 1), station) &&
                          showsLocked(lineEdit(dialog, 1), station) &&
                          showsLocked(lineEdit(dialog, 2), station) &&
                          showsLocked(device, locked.contains(DIRECT_INFO)) && device->isChecked();
            // Typed in, even where the field would not take a key.
            lineEdit(dialog, 1)->setText(QStringLiteral("127.0.0.1"));
            lineEdit(dialog, 2)->setText(QString::number(m_typedStation.port()));
            // Unlike setText(), click() does nothing on a disabled button, so a locked device
            // stays checked while a free one is cleared.
            device->click();
            dialog->accept();
        });
    } else {
        // Signing in and signing out are the same flow and dialog; the name typed, "bob" or
        // nothing, makes the difference.
        QObject::connect(&action, &QAction::triggered, &userDialog,
                         UserFlow(&userDialog, m_flow->context()));
        answered = whenModal<UserDialog>([&](UserDialog *dialog) {
            // The password field must stay free even in the row where all keys are locked.
            fieldsShown = showsLocked(lineEdit(dialog, 0), locked.contains(CURRENT_USER)) &&
                          showsLocked(lineEdit(dialog, 1), false);
            lineEdit(dialog, 0)->setText(typed.value(CURRENT_USER));
            lineEdit(dialog, 1)->setText(QStringLiteral("pw"));
            dialog->accept();
        });
    }
    // The slot runs directly inside trigger(), so the callback must be armed by now, and the
    // dialog has been answered when the call returns.
    action.trigger();
    QVERIFY(*answered);
    QVERIFY(fieldsShown);

    // What the flow works with now: the administrator's value for a locked key.
    auto after = [&](const QString &key) {
        // A typed value counts for a free key alone. In "printer, station locked", TARGET_PRINTER
        // stays the machine station, DIRECT_INFO becomes empty and CURRENT_USER stays "alice".
        if (!locked.contains(key) && typed.contains(key))
            return typed.value(key);
        return before(key);
    };
    for (const QString &key : ALL_KEYS)
        QCOMPARE(settingsValue(values, key), after(key));

    // Who heard of it.
    QList<LoopbackHttpPeer *> servers = {&m_machineServer, &m_userServer, &m_typedServer};
    QList<LoopbackHttpPeer *> stations = {&m_machineStation, &m_userStation, &m_typedStation};
    // Null means that no peer of that kind may hear anything. On sign-out signedInAt stays null,
    // so a password sent to any server fails the test although one was typed.
    LoopbackHttpPeer *signedInAt = nullptr;
    LoopbackHttpPeer *registeredAt = nullptr;
    if (flow == QLatin1String("sign-in")) {
        for (LoopbackHttpPeer *server : servers) {
            if (server->baseUrl() == after(SERVER_URL))
                signedInAt = server;
        }
        QVERIFY(signedInAt != nullptr);
        QVERIFY(signedInAt->waitForRequests(1));
    }
    // Changing the preference contacts no station; the other flows register the user or remove the
    // registration.
    if (flow != QLatin1String("preference")) {
        for (LoopbackHttpPeer *station : stations) {
            if (station->baseUrl() == after(TARGET_PRINTER))
                registeredAt = station;
        }
        QVERIFY(registeredAt != nullptr);
        QVERIFY(registeredAt->waitForRequests(1));
        const RecordedRequest request = registeredAt->requests().constFirst();
        // Just the free sign-out ends without a user. With the user locked the name is "kiosk"
        // again, so the station must get /ipinfo and not /remove.
        if (after(CURRENT_USER).isEmpty()) {
            QCOMPARE(request.path, QByteArray("/remove"));
        } else {
            QCOMPARE(request.path, QByteArray("/ipinfo"));
            // Once the device is cleared the ip is empty: "printer, free" expects
            // {"direct":"","username":"alice"} at the typed station.
            const QString ip =
                jsonStrToJsonObject(after(DIRECT_INFO)).value(QStringLiteral("ip")).toString();
            QCOMPARE(request.body, QStringLiteral(R"({"direct":"%1","username":"%2"})")
                                       .arg(ip, after(CURRENT_USER))
                                       .toUtf8());
        }
    }
    // Comes after the waits above, so the expected requests have arrived before silence is
    // demanded of the others.
    for (LoopbackHttpPeer *peer : servers + stations) {
        if (peer != signedInAt && peer != registeredAt)
            QVERIFY2(peer->requests().isEmpty(), qPrintable(peer->baseUrl()));
    }

    // The user's file: a locked key as it was, never the administrator's value; the rest as
    // the flow wrote it.
    QSettings file(m_flow->file.expectedPath(), QSettings::IniFormat);
    for (const QString &key : ALL_KEYS) {
        // Keys the flow does not own are held to the same rule as locked ones: present only if the
        // user had them, and then with the old value.
        if (locked.contains(key) || !typed.contains(key)) {
            QCOMPARE(file.contains(key), userHolds);
            if (userHolds)
                QCOMPARE(file.value(key).toString(), user.value(key));
        } else {
            // For an empty typed value this holds both for a key stored empty and for a missing
            // one, as both read back as an empty string.
            QCOMPARE(file.value(key).toString(), typed.value(key));
        }
    }
    QVERIFY(!file.contains(LOCKED_KEYS));
    // Comparing bytes also catches an added key or a changed order, which a comparison of the four
    // values would miss.
    QCOMPARE(fileBytes(m_machinePath), machineBefore);
}

void TestLockedKeyFlows::toolTipInTheCatalogue()
{
    // No translator is installed yet, so this pins the source text that the catalogue entry is
    // looked up by.
    QCOMPARE(lockedFieldToolTip(),
             QStringLiteral("Set by your administrator; it cannot be changed here."));
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(TALVIK_BUILT_CATALOGUE)));
    // Has to precede setServerUrlLocked(), so that the tooltip is set while the translation is
    // available.
    QCoreApplication::installTranslator(&translator);
    PrefDialog dialog;
    dialog.setServerUrlLocked(true);
    // Read before the translator is removed, as the Chinese text is the one to compare.
    const QString shown = rowWidget(&dialog, 0, 1)->toolTip();
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(shown, QStringLiteral("此项由管理员设置，无法在此更改。"));
    // Unlocking must undo both halves of the lock: the field is editable again and its tooltip
    // empty.
    dialog.setServerUrlLocked(false);
    QVERIFY(showsLocked(rowWidget(&dialog, 0, 1), false));
}

QTEST_MAIN(TestLockedKeyFlows)
#include "tst_lockedkeyflows.moc"
