// SPDX-License-Identifier: GPL-3.0-or-later
// Handlers that run inside another exchange's wait: online-state changes, a menu flow, and
// exit. Nested exchanges must each run to completion with their own reply, and exit inside
// any of them must end every wait as a failure, never as a success.
#include "core/registration.h"
#include "core/settingskeys.h"
#include "support/fakeonlinestate.h"
#include "support/flowcontexttesting.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/modaldialogs.h"
#include "support/recordingsink.h"
#include "support/settingsfile.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/onlinechangeregistration.h"
#include "ui/flows/startuponline.h"
#include "ui/flows/startupregistration.h"
#include "ui/flows/userflow.h"

#include <QAction>
#include <QTest>

namespace {
const QByteArray accepted = "{\"code\":\"200\"}";
const QByteArray refused = "{\"code\":\"500\"}";
const QByteArray signInPath = "/apis/core/checkuserpassword";
} // namespace

class TestReentrancy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onlineChangesDuringRegistration();
    void userFlowDuringRegistration();
    // Last: each ends with quit(), after which the application loop is restarted once.
    void exitWithHalfABodyIn();
    void exitInsideNestedRegistration();
    void exitDuringSignInInsideRegistration();

private:
    // What main hands the flows, with this test's values.
    FlowContext flowContext();

    std::unique_ptr<SettingsFile> m_file;
    std::unique_ptr<LoopbackHttpPeer> m_station;
    std::unique_ptr<LoopbackHttpPeer> m_server;
    std::unique_ptr<FakeOnlineState> m_online;
    std::unique_ptr<QObject> m_context;
    StartUpOnline m_startUpOnline;
    SettingsValues m_values;
    QList<QPointer<QTcpSocket>> m_held;
    QList<QByteArray> m_heldBodies;
};

void TestReentrancy::init()
{
    m_file.reset(new SettingsFile);
    m_station.reset(new LoopbackHttpPeer);
    m_server.reset(new LoopbackHttpPeer);
    QVERIFY(m_station->listen());
    QVERIFY(m_server->listen());
    m_online.reset(new FakeOnlineState);
    m_startUpOnline = StartUpOnline();
    m_context.reset(new QObject);
    m_values = SettingsValues();
    m_values.targetPrinter = m_station->baseUrl();
    m_values.currentUser = QStringLiteral("alice");
    m_values.serverUrl = m_server->baseUrl();
    m_values.directInfo =
        QStringLiteral("{\"brand\":\"b\",\"deviceName\":\"d\",\"ip\":\"10.0.0.5\"}");
    QVERIFY(m_file->settings()
                .write(m_values, {TARGET_PRINTER, CURRENT_USER, SERVER_URL, DIRECT_INFO})
                .isEmpty());
    m_held.clear();
    m_heldBodies.clear();
}

FlowContext TestReentrancy::flowContext()
{
    FlowContext context = flowContextOn(m_values, m_file->settings(), m_online.get());
    context.startUpOnline = &m_startUpOnline;
    return context;
}

void TestReentrancy::cleanup()
{
    m_context.reset();
    m_station.reset();
    m_server.reset();
    m_file.reset();
}

// Every arrival at the station, while the one before is still held, brings a down and an up
// of the network; each up starts a registration nested in the waits before it.
void TestReentrancy::onlineChangesDuringRegistration()
{
    const int nested = 6;
    QObject::connect(m_online.get(), &OnlineState::onlineStateChanged, m_context.get(),
                     OnlineChangeRegistration(flowContext()));
    m_station->setHandler("/ipinfo", [&](QTcpSocket *socket, const RecordedRequest &) {
        m_held.append(socket);
        if (m_held.size() <= nested) {
            QTimer::singleShot(5, m_context.get(), [this] {
                m_online->change(false);
                m_online->change(true);
            });
            return;
        }
        // The deepest one is in: answer all, the outermost first and with a refusal, so that
        // a reply given to the wrong exchange would show.
        for (int i = 0; i < m_held.size(); ++i)
            replyLater(m_held.at(i), i == 0 ? refused : accepted);
    });

    LogCapture log;
    runStartUpRegistration(flowContext());

    QCOMPARE(m_station->requests().size(), nested + 1);
    QCOMPARE(log.count(QStringLiteral("network disconnected")), nested);
    QStringList outcomes;
    for (const QString &line : log.lines()) {
        if (line == QStringLiteral("send ip info succeed.") ||
            line == QStringLiteral("send ip info failed."))
            outcomes.append(line);
    }
    // Inner exchanges end first; the outermost, whose reply came first, returns last.
    QStringList expected;
    for (int i = 0; i < nested; ++i)
        expected.append(QStringLiteral("send ip info succeed."));
    expected.append(QStringLiteral("send ip info failed."));
    QCOMPARE(outcomes, expected);
    for (const RecordedRequest &request : m_station->requests())
        QCOMPARE(request.body, QByteArray("{\"direct\":\"10.0.0.5\",\"username\":\"alice\"}"));
}

// The user signs in while the start-up registration waits; the station gets the stale
// registration last, because it answered that one last.
void TestReentrancy::userFlowDuringRegistration()
{
    UserDialog dialog;
    QAction userAction;
    RecordingSink notifications;
    FlowContext context = flowContext();
    context.notifications = &notifications;
    context.menu.user = &userAction;
    UserFlow flow(&dialog, context);

    m_server->setResponse(signInPath,
                          CannedResponse::json("{\"code\":200,\"msg\":\"hi\",\"data\":{"
                                               "\"username\":\"Bob\",\"token\":\"t\"}}"));
    QList<QByteArray> answeredOrder;
    m_station->setHandler("/ipinfo", [&](QTcpSocket *socket, const RecordedRequest &request) {
        if (m_held.isEmpty()) {
            m_held.append(socket);
            m_heldBodies.append(request.body);
            answerUserDialog(QStringLiteral("bob"), QStringLiteral("pw"));
            QTimer::singleShot(0, m_context.get(), [&] {
                flow();
                // The flow is over; only now does the held registration get its answer.
                answeredOrder.append(m_heldBodies.first());
                replyLater(m_held.first(), accepted);
            });
            return;
        }
        answeredOrder.append(request.body);
        replyLater(socket, accepted);
    });

    LogCapture log;
    runStartUpRegistration(flowContext());

    QCOMPARE(m_values.currentUser, QStringLiteral("Bob"));
    QVERIFY(m_file->bytes().contains("current_user=Bob"));
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(answeredOrder.size(), 2);
    QVERIFY(answeredOrder.at(0).contains("\"username\":\"Bob\""));
    QVERIFY(answeredOrder.at(1).contains("\"username\":\"alice\""));
    QCOMPARE(log.count(QStringLiteral("send ip info succeed.")), 2);
}

// Exit while a reply is half in: what arrived is a complete success body, but the peer
// announced more. Reading it now would report a success that never happened.
void TestReentrancy::exitWithHalfABodyIn()
{
    m_station->setHandler("/ipinfo", [&](QTcpSocket *socket, const RecordedRequest &) {
        m_held.append(socket);
        const QByteArray half = accepted + "  ";
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(half.size() + 50) + "\r\n\r\n" + half);
        socket->flush();
        QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(0); });
    });

    LogCapture log;
    QVERIFY(!sendIpInfo(m_values.targetPrinter, m_values.currentUser, QString()));
    recoverFromQuit();

    QCOMPARE(log.countStartingWith(QStringLiteral("send ip info request error:")), 1);
    QVERIFY(!log.anyContains(QStringLiteral("succeed")));
}

void TestReentrancy::exitInsideNestedRegistration()
{
    QObject::connect(m_online.get(), &OnlineState::onlineStateChanged, m_context.get(),
                     OnlineChangeRegistration(flowContext()));
    // Never answered: only exit can end these waits before the deadline.
    m_station->setHandler("/ipinfo", [&](QTcpSocket *socket, const RecordedRequest &) {
        m_held.append(socket);
        if (m_held.size() == 1)
            QTimer::singleShot(5, m_context.get(), [this] {
                m_online->change(false);
                m_online->change(true);
            });
        else
            QTimer::singleShot(5, qApp, [] { QCoreApplication::exit(0); });
    });
    const QByteArray before = m_file->bytes();

    LogCapture log;
    runStartUpRegistration(flowContext());
    recoverFromQuit();

    QCOMPARE(m_station->requests().size(), 2);
    QCOMPARE(log.count(QStringLiteral("send ip info failed.")), 2);
    QVERIFY(!log.anyContains(QStringLiteral("succeed")));
    QCOMPARE(log.countStartingWith(QStringLiteral("send ip info request error:")), 2);
    QCOMPARE(m_file->bytes(), before);
    QCOMPARE(m_values.currentUser, QStringLiteral("alice"));
    // Nothing of the abandoned replies may surface later.
    QTest::qWait(200);
}

void TestReentrancy::exitDuringSignInInsideRegistration()
{
    UserDialog dialog;
    QAction userAction;
    userAction.setText(QStringLiteral("label before"));
    RecordingSink notifications;
    FlowContext context = flowContext();
    context.notifications = &notifications;
    context.menu.user = &userAction;
    UserFlow flow(&dialog, context);

    m_server->setHandler(signInPath, [&](QTcpSocket *socket, const RecordedRequest &) {
        m_held.append(socket);
        QTimer::singleShot(5, qApp, [] { QCoreApplication::exit(0); });
    });
    m_station->setHandler("/ipinfo", [&](QTcpSocket *socket, const RecordedRequest &) {
        m_held.append(socket);
        answerUserDialog(QStringLiteral("bob"), QStringLiteral("pw"));
        QTimer::singleShot(0, m_context.get(), [&] { flow(); });
    });
    const QByteArray before = m_file->bytes();

    LogCapture log;
    runStartUpRegistration(flowContext());
    recoverFromQuit();

    QCOMPARE(m_server->requests().size(), 1);
    // No registration for a user who was never confirmed.
    QCOMPARE(m_station->requests().size(), 1);
    QCOMPARE(m_values.currentUser, QStringLiteral("alice"));
    QCOMPARE(userAction.text(), QStringLiteral("label before"));
    QCOMPARE(m_file->bytes(), before);
    QVERIFY(!log.anyContains(QStringLiteral("code 200")));
    QVERIFY(!log.anyContains(QStringLiteral("succeed")));
    QCOMPARE(log.countStartingWith(QStringLiteral("request error:")), 1);
    QCOMPARE(log.count(QStringLiteral("send ip info failed.")), 1);
}

QTEST_MAIN(TestReentrancy)
#include "tst_reentrancy.moc"
