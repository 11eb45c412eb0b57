// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingsstore.h"
#include "support/fakeonlinestate.h"
#include "support/flowcontexttesting.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "ui/flows/onlinechangeregistration.h"
#include "ui/flows/startuponline.h"
#include "ui/flows/startupregistration.h"

#include <QtTest>

namespace {

// The reply to both /ipinfo and /remove; with it a registration counts as successful, and
// startUp() then expects "send ip info succeed." in the log.
const QByteArray registeredOk = R"({"code":"200"})";

} // namespace

// The registrations made without the user: once at start-up and on every up-transition.
class TestOnlineChangeRegistration : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after each data row, so no request, start-up record
    // or changed value carries over from one row to the next.
    void init();
    void cleanup();

    void startUp_data();
    void startUp();
    void registersCurrentValues_data();
    void registersCurrentValues();
    void downTransitionSendsNothing();
    void everyEmissionRegisters();
    void oneRegistrationForTheOnlineAtStart_data();
    void oneRegistrationForTheOnlineAtStart();

private:
    std::unique_ptr<LoopbackHttpPeer> m_station;
    std::unique_ptr<FakeOnlineState> m_online;
    std::unique_ptr<QObject> m_context; // the tray menu in the program
    // Shared through a pointer in m_flows by the start-up registration and the watcher, so that
    // whichever comes second can tell the first has registered.
    StartUpOnline m_startUpOnline;
    // m_flows works on these values: a test changes them after init() has connected the watcher,
    // and the next registration uses the change.
    SettingsValues m_values;
    // Read from nowhere: nothing holds the registrations back.
    SettingsStore m_settings{QString(), QString()};
    // What main hands the start-up registration and the handler.
    FlowContext m_flows;
};

void TestOnlineChangeRegistration::init()
{
    m_station.reset(new LoopbackHttpPeer);
    QVERIFY(m_station->listen());
    m_station->setResponse("/ipinfo", CannedResponse::json(registeredOk));
    m_station->setResponse("/remove", CannedResponse::json(registeredOk));
    // Offline to begin with; a test that needs the network up at the start says so itself.
    m_online.reset(new FakeOnlineState(false));
    m_startUpOnline = StartUpOnline();
    m_context.reset(new QObject);
    m_values = SettingsValues();
    // Registrations go to the target printer's address, so this brings them to the station, where
    // they are recorded. A test that empties it expects no request.
    m_values.targetPrinter = m_station->baseUrl();
    m_values.currentUser = QStringLiteral("alice");
    m_values.directInfo = QStringLiteral(R"({"brand":"Acme","deviceName":"Hall","ip":"10.0.0.7"})");
    m_flows = flowContextOn(m_values, m_settings, m_online.get());
    // Set before the handler is built from m_flows below, so that it works with the same start-up
    // record as runStartUpRegistration().
    m_flows.startUpOnline = &m_startUpOnline;
    QObject::connect(m_online.get(), &OnlineState::onlineStateChanged, m_context.get(),
                     OnlineChangeRegistration(m_flows));
}

void TestOnlineChangeRegistration::cleanup()
{
    // The connection ends with its context object. It goes first because m_online lives on until
    // the next init(), and no report may reach the handler once the station is gone.
    m_context.reset();
    m_station.reset();
}

void TestOnlineChangeRegistration::startUp_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("withPrinter");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<int>("requests");

    QTest::newRow("online") << true << true
                            << "network connected at application start, check send info now." << 1;
    QTest::newRow("offline") << false << true << "network disconnected at application start" << 0;
    // The log line is the same as with a printer: the missing address stops the request, not the
    // check.
    QTest::newRow("online, no printer")
        << true << false << "network connected at application start, check send info now." << 0;
}

void TestOnlineChangeRegistration::startUp()
{
    QFETCH(bool, online);
    QFETCH(bool, withPrinter);
    QFETCH(QString, logLine);
    QFETCH(int, requests);

    // Unlike change(), this sets the state without setting off the watcher; otherwise the "online"
    // row would count two requests instead of one.
    m_online->setOnline(online);
    if (!withPrinter)
        m_values.targetPrinter = QString();

    LogCapture log;
    runStartUpRegistration(m_flows);

    QVERIFY2(log.contains(logLine), qPrintable(log.lines().join(QLatin1Char('\n'))));
    // Counted without waiting: the request must have reached the station by the time
    // runStartUpRegistration() returns.
    QCOMPARE(m_station->requests().size(), requests);
    if (requests) {
        const RecordedRequest request = m_station->requests().at(0);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/ipinfo"));
        QCOMPARE(request.body, QByteArray(R"({"direct":"10.0.0.7","username":"alice"})"));
        QVERIFY(log.contains(QStringLiteral("send ip info succeed.")));
    }
}

void TestOnlineChangeRegistration::registersCurrentValues_data()
{
    // What the menu flows changed during the run, as they change the shared values.
    QTest::addColumn<QString>("userNow");
    QTest::addColumn<bool>("deviceCleared");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("unchanged") << "alice" << false << QByteArray("/ipinfo")
                               << QByteArray(R"({"direct":"10.0.0.7","username":"alice"})");
    QTest::newRow("signed in as another user")
        << "carol" << false << QByteArray("/ipinfo")
        << QByteArray(R"({"direct":"10.0.0.7","username":"carol"})");
    // An empty user turns the registration into a removal: another path, and no body.
    QTest::newRow("signed out") << "" << false << QByteArray("/remove") << QByteArray();
    QTest::newRow("device dropped") << "alice" << true << QByteArray("/ipinfo")
                                    << QByteArray(R"({"direct":"","username":"alice"})");
}

void TestOnlineChangeRegistration::registersCurrentValues()
{
    QFETCH(QString, userNow);
    QFETCH(bool, deviceCleared);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);

    m_values.currentUser = userNow;
    if (deviceCleared)
        m_values.directInfo = QString();

    LogCapture log;
    // The state is offline already, yet change() reports it again, so the "network disconnected"
    // line is expected as well.
    m_online->change(false);
    m_online->change(true);

    QVERIFY(log.contains(QStringLiteral("network disconnected")));
    QVERIFY(log.contains(QStringLiteral("network connected, check send info now")));
    // One request for two reports: the report of going offline sent nothing.
    QCOMPARE(m_station->requests().size(), 1);
    QCOMPARE(m_station->requests().at(0).path, path);
    QCOMPARE(m_station->requests().at(0).body, body);
}

void TestOnlineChangeRegistration::downTransitionSendsNothing()
{
    m_online->setOnline(true);
    LogCapture log;
    m_online->change(false);
    // The whole log is compared, so any further line from the handler fails the test too.
    QCOMPARE(log.lines(), QStringList{QStringLiteral("network disconnected")});
    QVERIFY(m_station->requests().isEmpty());
}

void TestOnlineChangeRegistration::everyEmissionRegisters()
{
    // The platform may report "online" twice in a row; each report is handled on its own.
    m_online->change(true);
    // Registers again because no start-up registration ran in this test: there is no earlier check
    // for the handler to skip on.
    m_online->change(true);
    QCOMPARE(m_station->requests().size(), 2);

    m_values.targetPrinter = QString();
    LogCapture log;
    m_online->change(true);
    QCOMPARE(log.lines(), QStringList{QStringLiteral("network connected, check send info now")});
    // Still the two from before: without a printer the report is logged but nothing is sent.
    QCOMPARE(m_station->requests().size(), 2);
}

// The "skipped" column is the line logged by whichever side comes second and finds the
// registration done.
void TestOnlineChangeRegistration::oneRegistrationForTheOnlineAtStart_data()
{
    QTest::addColumn<QString>("news");
    QTest::addColumn<QString>("skipped");

    // The state turns true as the watcher connects, its news comes at once: the watcher
    // registers first, and the start-up registration finds that done.
    QTest::newRow("online as the watcher connects")
        << "at connect"
        << "network connected at application start, already checked as the network came up";
    // The news comes inside the start-up registration's wait.
    QTest::newRow("news during the start-up wait")
        << "queued"
        << "network connected, already checked at application start";
    // The platform reports "online" again after the start-up, without a drop in between.
    QTest::newRow("online again after the start-up")
        << "after"
        << "network connected, already checked at application start";
}

void TestOnlineChangeRegistration::oneRegistrationForTheOnlineAtStart()
{
    QFETCH(QString, news);
    QFETCH(QString, skipped);

    // Connected here, as the program does it: the watcher, then the start-up registration.
    FakeOnlineState online(news == QLatin1String("after"));
    // Must come before the connect below, which is what sets off the report. Direct runs the
    // handler inside connect(); queued leaves it for the next event processing.
    if (news != QLatin1String("after"))
        online.turnOnlineOnConnect(news == QLatin1String("queued") ? Qt::QueuedConnection
                                                                   : Qt::DirectConnection);
    StartUpOnline startUpOnline;
    // Declared after online and startUpOnline, so destroyed before them: the connection ends while
    // both still exist.
    QObject context;
    LogCapture log;
    FlowContext flows = flowContextOn(m_values, m_settings, &online);
    flows.startUpOnline = &startUpOnline;
    // The watcher from init() stays connected to m_online, which reports nothing here, so the
    // requests at the station come from this connection and the start-up call alone.
    QObject::connect(&online, &OnlineState::onlineStateChanged, &context,
                     OnlineChangeRegistration(flows));
    runStartUpRegistration(flows);
    if (news == QLatin1String("after"))
        online.change(true);
    QCoreApplication::processEvents(); // a report still queued

    const QString lines = log.lines().join(QLatin1Char('\n'));
    QCOMPARE(m_station->requests().size(), 1);
    QCOMPARE(m_station->requests().at(0).path, QByteArray("/ipinfo"));
    QVERIFY2(log.contains(skipped), qPrintable(lines));
    // The two lines mark a check made at start-up and one made by the watcher. Their sum must be
    // 1: in the "at connect" row the watcher's line gives 0 + 1, in the other rows the start-up's
    // gives 1 + 0.
    QCOMPARE(log.count(QStringLiteral("network connected at application start, check send info "
                                      "now.")) +
                 log.count(QStringLiteral("network connected, check send info now")),
             1);

    // A real drop and return is a new online: registered again.
    online.change(false);
    // Without the drop before it, this report would be skipped like the one in the "after" row;
    // with it the count goes from 1 to 2.
    online.change(true);
    QCOMPARE(m_station->requests().size(), 2);
}

QTEST_MAIN(TestOnlineChangeRegistration)
#include "tst_onlinechangeregistration.moc"
