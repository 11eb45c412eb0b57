// SPDX-License-Identifier: GPL-3.0-or-later
// The menu flows and the device list against hostile peers: a failed sign-in leaves the user,
// the label and the settings file exactly as they were; a failed registration after a printer
// choice keeps the choice and logs the failure once; a failed device query shows no devices.
// Runs in a private network namespace: the device query always goes to port 8090.
#include "core/httpexchange.h"
#include "core/settingskeys.h"
#include "hostile/hostilebehaviours.h"
#include "support/fakeonlinestate.h"
#include "support/flowcontexttesting.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/modaldialogs.h"
#include "support/recordingsink.h"
#include "support/settingsfile.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/printerdirectdialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/printerflow.h"
#include "ui/flows/userflow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QTableView>
#include <QTest>

namespace {

// The peer listens here in every row that has a listener. A fixed port works because the device
// query cannot be pointed at another one.
const quint16 peerPort = 8090;
const QByteArray signInPath = "/apis/core/checkuserpassword";
const QByteArray signInOk =
    "{\"code\":200,\"msg\":\"welcome\",\"data\":{\"username\":\"Bob\",\"token\":\"t\"}}";
const QByteArray stationOk = "{\"code\":\"200\"}";
// It names one device, so the row count of 0 checked later cannot be put down to an empty list.
const QByteArray devicesOk =
    "{\"code\":200,\"data\":[{\"brand\":\"HP\",\"devicename\":\"d1\",\"ip\":\"10.0.0.5\"}]}";

} // namespace

// One data-driven test covers three flows. Each row builds its own peers, settings file and
// context, runs one flow to its end, then checks the state, the file and the log. Only the
// certificate directory and the saved limits are shared between rows.
class TestHostileFlows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void flowAgainstHostilePeer_data();
    void flowAgainstHostilePeer();

private:
    QTemporaryDir m_certificates;
    // The limits found at start-up, from which init() derives its own and which cleanup() puts
    // back.
    ExchangeLimits m_defaults;
};

void TestHostileFlows::initTestCase()
{
    QVERIFY(m_certificates.isValid());
    m_defaults = exchangeLimits();
}

// Runs before each data row. Starting from the saved defaults changes the deadline alone, so a
// peer that stalls costs a row about 1.5 s.
void TestHostileFlows::init()
{
    ExchangeLimits limits = m_defaults;
    limits.deadlineMs = 1500;
    setExchangeLimits(limits);
}

// Qt Test calls this after a failed row too, so the short deadline does not outlive the row.
void TestHostileFlows::cleanup()
{
    setExchangeLimits(m_defaults);
}

void TestHostileFlows::flowAgainstHostilePeer_data()
{
    QTest::addColumn<QByteArray>("flow");
    QTest::addColumn<QByteArray>("behaviour");
    QList<QByteArray> behaviours = httpBehaviours();
    behaviours << "redirect"
               << "status-401"
               << "status-403"
               << "status-404"
               << "status-500"
               << "tls";
    // Every flow meets every behaviour, with rows named like "printer/status-404".
    for (const char *flow : {"user", "printer", "devices"}) {
        for (const QByteArray &b : behaviours)
            QTest::addRow("%s/%s", flow, b.constData()) << QByteArray(flow) << b;
    }
}

void TestHostileFlows::flowAgainstHostilePeer()
{
    QFETCH(QByteArray, flow);
    QFETCH(QByteArray, behaviour);

    const bool tls = behaviour == "tls";
    // Skips just this row; the plain HTTP rows still run.
    if (tls && !QSslSocket::supportsSsl())
        QSKIP("this Qt has no TLS backend");
    const QString host =
        (tls ? QStringLiteral("https") : QStringLiteral("http")) + QStringLiteral("://127.0.0.1");
    const QString hostileUrl = host + QLatin1Char(':') + QString::number(peerPort);

    // installBehaviour() gets its address, so it is declared before the peer and therefore
    // destroyed after it.
    bool stillSending = false;
    LoopbackHttpPeer hostile;
    SelfSignedTlsPeer tlsPeer;
    const QByteArray path = flow == "user"      ? signInPath
                            : flow == "printer" ? QByteArray("/ipinfo")
                                                : QByteArray("/quota/findDeviceInfo");
    const QByteArray success = flow == "user"      ? signInOk
                               : flow == "printer" ? stationOk
                                                   : devicesOk;
    if (tls) {
        QVERIFY(tlsPeer.createCertificate(m_certificates));
        QVERIFY(tlsPeer.listen(QHostAddress::LocalHost, peerPort));
    } else {
        // When installBehaviour() returns false, nothing listens on the port and the flow meets a
        // closed one.
        if (installBehaviour(hostile, path, behaviour, success, &stillSending))
            QVERIFY(hostile.listen(peerPort));
    }
    // A well-behaved station for the registration after a sign-in.
    LoopbackHttpPeer station;
    QVERIFY(station.listen());
    station.setResponse("/ipinfo", CannedResponse::json(stationOk));

    SettingsFile file;
    SettingsValues values;
    values.currentUser = QStringLiteral("alice");
    // Only the printer flow has the hostile peer as its printer. In the user flow the good station
    // stands there, so a registration wrongly sent after a failed sign-in would show up in its
    // requests.
    values.targetPrinter = flow == "printer" ? hostileUrl : station.baseUrl();
    // The device query supplies port 8090 itself, so its URL goes in without one; the sign-in URL
    // has to carry the port.
    values.serverUrl = flow == "devices" ? host : hostileUrl;
    QVERIFY(file.settings()
                .write(values, {TARGET_PRINTER, CURRENT_USER, SERVER_URL, DIRECT_INFO})
                .isEmpty());
    // Read after the set-up write, so a later difference can only come from the flow.
    const QByteArray before = file.bytes();
    FakeOnlineState online;
    RecordingSink notifications;
    FlowContext context = flowContextOn(values, file.settings(), &online);
    context.notifications = &notifications;

    // Starts before any dialog is built, because the device dialog already queries in its
    // constructor.
    LogCapture log;
    if (flow == "user") {
        UserDialog dialog;
        QAction userAction;
        userAction.setText(QStringLiteral("label before"));
        context.menu.user = &userAction;
        UserFlow userFlow(&dialog, context);
        // Must be arranged before userFlow(), which blocks in the dialog's exec() until something
        // answers it.
        answerUserDialog(QStringLiteral("bob"), QStringLiteral("pw"));
        userFlow();

        QCOMPARE(values.currentUser, QStringLiteral("alice"));
        QCOMPARE(userAction.text(), QStringLiteral("label before"));
        QCOMPARE(file.bytes(), before);
        QCOMPARE(notifications.shown.size(), 1);
        QCOMPARE(log.countStartingWith(QStringLiteral("sign in for username:")), 1);
        QVERIFY(!log.anyContains(QStringLiteral("code 200")));
        // Registration follows only a successful sign-in, so the good station must have heard
        // nothing.
        QVERIFY(station.requests().isEmpty());
    } else if (flow == "printer") {
        PrinterDialog dialog;
        QAction userAction;
        QAction printerAction;
        context.menu.printer = &printerAction;
        context.menu.user = &userAction;
        PrinterFlow printerFlow(&dialog, context);
        // Accepts the dialog unchanged, so the choice is the stored printer, hostileUrl.
        acceptNextDialog();
        printerFlow();

        // The choice stands; only the registration failed, and says so once.
        QCOMPARE(values.targetPrinter, hostileUrl);
        QVERIFY(file.bytes().contains("target_printer=" + hostileUrl.toUtf8()));
        QCOMPARE(values.currentUser, QStringLiteral("alice"));
        QVERIFY(file.bytes().contains("current_user=alice"));
        QCOMPARE(log.count(QStringLiteral("send ip info failed.")), 1);
        QVERIFY(!log.anyContains(QStringLiteral("send ip info succeed.")));
    } else {
        // The constructor returns once the query is over, so the table can be checked straight
        // away.
        PrinterDirectDialog dialog(values.serverUrl);
        auto *table = dialog.findChild<QTableView *>();
        // A failed check returns here, before the null table or model would be used below.
        QVERIFY(table && table->model());
        QCOMPARE(table->model()->rowCount(), 0);
        QVERIFY(!log.anyContains(QStringLiteral("data:")));
        QCOMPARE(file.bytes(), before);
    }
    if (tls) {
        QVERIFY(log.anyContains(QStringLiteral("SSL handshake failed")));
        // The client must refuse the self-signed certificate during the handshake, so no session
        // gets as far as carrying a request.
        QCOMPARE(tlsPeer.encryptedSessions, 0);
    }
    // A count of 2 would mean that the client had followed the redirect back to this peer.
    if (behaviour == "redirect")
        QCOMPARE(hostile.requests().size(), 1);
    // Nothing of an abandoned reply may arrive later.
    QTest::qWait(100);
}

// The dialogs are widgets and need the QApplication this macro creates; a guiless main would not
// do.
QTEST_MAIN(TestHostileFlows)
#include "tst_hostileflows.moc"
