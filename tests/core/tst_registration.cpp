// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/registration.h"
#include "support/jsonerrorline.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"

#include <QtTest>

// Runs the registration calls against an HTTP peer on the loopback interface and checks three
// things: the request on the wire, the value returned and the lines logged. A test sets the canned
// response first, then starts a log capture where it needs one, makes the call, and reads back
// what the peer recorded. The peer is shared through m_peer and is new for each test function and
// each data row, so request counts start from zero. The metatype declaration lets the result enum
// be a column in a data table.
Q_DECLARE_METATYPE(RegistrationOutcome::Result)

namespace {
// A text as the debug stream prints it in a log line.
QString quoted(QString text)
{
    // Backslashes must be doubled first. If quotes went first, a"b would become a\"b and then
    // a\\"b, because the added backslash would be doubled too.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}
} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void registerBody_data();
    void registerBody();
    void outcome_data();
    void outcome();
    void withdrawRequest();
    void decision_data();
    void decision();
    void noTargetSendsNothing();
    void reportedOutcome_data();
    void reportedOutcome();
    void noStationReported();
    void trailingSlashMergedByQt();
    void directIp_data();
    void directIp();

private:
    LoopbackHttpPeer *m_peer = nullptr;
};

void TestRegistration::init()
{
    m_peer = new LoopbackHttpPeer(this);
    // When this check fails, Qt Test doesn't run the test function, so no test works with a peer
    // that isn't listening.
    QVERIFY(m_peer->listen());
}

void TestRegistration::cleanup()
{
    delete m_peer;
    // The peer also has this object as its parent, but deleting it here ends it with its own test
    // instead of at the end of the run.
    m_peer = nullptr;
}

void TestRegistration::registerBody_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("direct");
    QTest::addColumn<QByteArray>("body");
    // Without a device the field is still sent, as an empty string. The keys stand in alphabetical
    // order because QJsonObject keeps them sorted, so the body can be compared byte for byte.
    QTest::newRow("no device") << QStringLiteral("alice") << QString()
                               << QByteArray("{\"direct\":\"\",\"username\":\"alice\"}");
    QTest::newRow("device") << QStringLiteral("bob") << QStringLiteral("10.0.0.7")
                            << QByteArray("{\"direct\":\"10.0.0.7\",\"username\":\"bob\"}");
    QTest::newRow("utf-8 name")
        << QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89") << QString()
        << QByteArray("{\"direct\":\"\",\"username\":\"\xe5\xbc\xa0\xe4\xb8\x89\"}");
    // With the C++ escapes removed, the name a"b\c must travel as a\"b\\c, while the comma in the
    // device value needs no escape.
    QTest::newRow("escaped") << QStringLiteral("a\"b\\c") << QStringLiteral("x,y")
                             << QByteArray("{\"direct\":\"x,y\",\"username\":\"a\\\"b\\\\c\"}");
}

void TestRegistration::registerBody()
{
    QFETCH(QString, user);
    QFETCH(QString, direct);
    QFETCH(QByteArray, body);
    m_peer->setResponse("/ipinfo",
                        CannedResponse::jsonFile(QStringLiteral("replies/register-ok.json")));
    // The result depends on the reply, so the exchange is over when the call returns and the
    // request can be checked without waiting.
    QVERIFY(sendIpInfo(m_peer->baseUrl(), user, direct));

    // A failed comparison returns from the test, which keeps first() from being called on an empty
    // list.
    QCOMPARE(m_peer->requests().size(), 1);
    const RecordedRequest request = m_peer->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/ipinfo"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.body, body);
}

void TestRegistration::outcome_data()
{
    QTest::addColumn<bool>("send"); // sendIpInfo, else removeIpInfo
    QTest::addColumn<QString>("replyFile");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("extraLines"); // after the body line

    // Both operations must judge replies alike, so each of the five cases is added once for
    // sending and once for removing.
    for (bool send : {true, false}) {
        const char *op = send ? "send " : "remove ";
        QTest::newRow(QByteArray(op).append("string code").constData())
            << send << QStringLiteral("replies/register-ok.json") << 200 << true << QStringList();
        // The HTTP status is 200 here as in the row above, so the refusal comes from the body
        // alone.
        QTest::newRow(QByteArray(op).append("number code").constData())
            << send << QStringLiteral("replies/register-number-code.json") << 200 << false
            << QStringList();
        // A 302 is below 400, so outcome() expects the success line with the body, followed by the
        // JSON error line for a body that is HTML.
        QTest::newRow(QByteArray(op).append("html").constData())
            << send << QStringLiteral("replies/redirect.html") << 302 << false
            << QStringList{jsonErrorLineOfFile(QStringLiteral("replies/redirect.html"))};
        // This is the body that is accepted with status 200, so only the HTTP status can cause the
        // refusal here and in the 500 row.
        QTest::newRow(QByteArray(op).append("404").constData())
            << send << QStringLiteral("replies/register-ok.json") << 404 << false << QStringList();
        QTest::newRow(QByteArray(op).append("500").constData())
            << send << QStringLiteral("replies/register-ok.json") << 500 << false << QStringList();
    }
}

void TestRegistration::outcome()
{
    QFETCH(bool, send);
    QFETCH(QString, replyFile);
    QFETCH(int, status);
    QFETCH(bool, accepted);
    QFETCH(QStringList, extraLines);
    const QByteArray path = send ? "/ipinfo" : "/remove";
    CannedResponse response = CannedResponse::jsonFile(replyFile, status);
    m_peer->setResponse(path, response);

    // Created after the peer is set up and just before the call, so the captured lines are those
    // of the call.
    LogCapture capture;
    const bool result = send ? sendIpInfo(m_peer->baseUrl(), QStringLiteral("alice"), QString())
                             : removeIpInfo(m_peer->baseUrl());
    QCOMPARE(result, accepted);

    const QString op = send ? QStringLiteral("send") : QStringLiteral("remove");
    QStringList expected;
    // Qt reports statuses from 400 up as errors. The log then holds one line with Qt's own error
    // text and the reason phrase, and no body line. The two spaces after each colon belong to the
    // logged text and must stay.
    if (status >= 400) {
        expected << op + QStringLiteral(" ip info request error:  ") +
                        quoted(QStringLiteral("Error transferring ") + m_peer->baseUrl() +
                               QString::fromLatin1(path) + QStringLiteral(" - server replied: ") +
                               QString::fromLatin1(response.reason));
    } else {
        expected << op + QStringLiteral(" ip info request succeed, body:  ") +
                        quoted(QString::fromUtf8(response.body));
        expected << extraLines;
    }
    // Comparing the whole list also catches extra lines and a changed order.
    QCOMPARE(capture.lines(), expected);
}

void TestRegistration::withdrawRequest()
{
    m_peer->setResponse("/remove",
                        CannedResponse::jsonFile(QStringLiteral("replies/register-ok.json")));
    QVERIFY(removeIpInfo(m_peer->baseUrl()));
    QCOMPARE(m_peer->requests().size(), 1);
    const RecordedRequest request = m_peer->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/remove"));
    // A withdrawal names nobody: it is a POST with an empty body, and so without a content type.
    QVERIFY(!request.hasHeader("Content-Type"));
    QCOMPARE(request.body, QByteArray());
}

void TestRegistration::decision_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("replyFile");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("verdict");
    // The user name alone picks the path: empty goes to /remove, anything else to /ipinfo. The
    // reply only decides between the succeed and failed lines.
    QTest::newRow("user, accepted")
        << QStringLiteral("alice") << QStringLiteral("replies/register-ok.json")
        << QByteArray("/ipinfo") << QStringLiteral("send ip info succeed.");
    QTest::newRow("user, refused")
        << QStringLiteral("alice") << QStringLiteral("replies/register-number-code.json")
        << QByteArray("/ipinfo") << QStringLiteral("send ip info failed.");
    QTest::newRow("nobody, accepted")
        << QString() << QStringLiteral("replies/register-ok.json") << QByteArray("/remove")
        << QStringLiteral("remove username succeed.");
    QTest::newRow("nobody, refused")
        << QString() << QStringLiteral("replies/register-number-code.json") << QByteArray("/remove")
        << QStringLiteral("remove username failed.");
}

void TestRegistration::decision()
{
    QFETCH(QString, user);
    QFETCH(QString, replyFile);
    QFETCH(QByteArray, path);
    QFETCH(QString, verdict);
    // The default response answers on either path, so a request sent to the wrong one is still
    // recorded and shows up in the target comparison below.
    m_peer->setDefaultResponse(CannedResponse::jsonFile(replyFile));

    LogCapture capture;
    checkCurrentThenSend(m_peer->baseUrl(), user, QStringLiteral("10.0.0.7"));
    QCOMPARE(m_peer->requests().size(), 1);
    QCOMPARE(m_peer->requests().first().target, path);
    // The first line comes from the request itself and is covered by outcome(); the second is the
    // verdict.
    QCOMPARE(capture.lines().size(), 2);
    QCOMPARE(capture.lines().last(), verdict);
}

void TestRegistration::noTargetSendsNothing()
{
    LogCapture capture;
    // An empty station address must stop both branches, the one with a user and the one without.
    checkCurrentThenSend(QString(), QStringLiteral("alice"), QStringLiteral("10.0.0.7"));
    checkCurrentThenSend(QString(), QString(), QString());
    // Runs the event loop for a moment, so that a request started but not waited for would still
    // reach the peer and be counted.
    QTest::qWait(50);
    QCOMPARE(m_peer->requests().size(), 0);
    QCOMPARE(capture.lines(), QStringList());
}

// The URL is built by plain concatenation; Qt itself then merges the doubled slash on the wire.
void TestRegistration::reportedOutcome_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("replyFile"); // empty: no station listens
    QTest::addColumn<int>("status");
    QTest::addColumn<RegistrationOutcome::Result>("result");

    using Result = RegistrationOutcome::Result;
    const QString ok = QStringLiteral("replies/register-ok.json");
    const QString numberCode = QStringLiteral("replies/register-number-code.json");
    // An empty user makes the same five cases run as withdrawals, so both directions must report
    // the same results.
    for (const QString &user : {QStringLiteral("alice"), QString()}) {
        const QByteArray who = user.isEmpty() ? "withdrawal, " : "registration, ";
        QTest::newRow(who + "confirmed") << user << ok << 200 << Result::Accepted;
        QTest::newRow(who + "code as a number") << user << numberCode << 200 << Result::Refused;
        // A station that answers with an HTTP error was still reached, so this is Refused and not
        // StationUnreachable.
        QTest::newRow(who + "HTTP 500") << user << ok << 500 << Result::Refused;
        QTest::newRow(who + "HTTP 404") << user << ok << 404 << Result::Refused;
        // The status of 0 is a filler: reportedOutcome() doesn't read it when the reply file is
        // empty.
        QTest::newRow(who + "nobody listens")
            << user << QString() << 0 << Result::StationUnreachable;
    }
}

// The outcome as the tray gets it: the result, the station, the user and when it began; the
// log lines are the ones the decision table has.
void TestRegistration::reportedOutcome()
{
    QFETCH(QString, user);
    QFETCH(QString, replyFile);
    QFETCH(int, status);
    QFETCH(RegistrationOutcome::Result, result);

    QString station = m_peer->baseUrl();
    // The peer from init() is still listening, so the address has to name a different port to get
    // no answer.
    if (replyFile.isEmpty())
        station = QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort());
    else
        m_peer->setDefaultResponse(CannedResponse::jsonFile(replyFile, status));
    const QDateTime before = QDateTime::currentDateTime();
    LogCapture capture;
    const RegistrationOutcome outcome =
        checkCurrentThenSend(station, user, QStringLiteral("10.0.0.7"));
    const QDateTime after = QDateTime::currentDateTime();

    QCOMPARE(outcome.result, result);
    QCOMPARE(outcome.station, station);
    QCOMPARE(outcome.user, user);
    // Both bounds are inclusive, since the whole call may fall within one millisecond of the
    // clock.
    QVERIFY(before <= outcome.attemptedAt && outcome.attemptedAt <= after);
    const bool accepted = result == RegistrationOutcome::Result::Accepted;
    // The log doesn't tell a refusal from an unreachable station: both end in a failed line. Only
    // the result field separates them.
    const QString verdict = user.isEmpty() ? (accepted ? QStringLiteral("remove username succeed.")
                                                       : QStringLiteral("remove username failed."))
                                           : (accepted ? QStringLiteral("send ip info succeed.")
                                                       : QStringLiteral("send ip info failed."));
    QCOMPARE(capture.lines().last(), verdict);
}

void TestRegistration::noStationReported()
{
    const RegistrationOutcome outcome =
        checkCurrentThenSend(QString(), QStringLiteral("alice"), QString());
    // No request is made, yet the outcome still carries the user and a valid time, so a caller can
    // show it like any other.
    QCOMPARE(outcome.result, RegistrationOutcome::Result::NoStationChosen);
    QCOMPARE(outcome.user, QStringLiteral("alice"));
    QVERIFY(outcome.attemptedAt.isValid());
}

void TestRegistration::trailingSlashMergedByQt()
{
    m_peer->setDefaultResponse(
        CannedResponse::jsonFile(QStringLiteral("replies/register-ok.json")));
    // The error text in outcome() joins baseUrl() directly to a path, so the base has no slash at
    // its end. The one added here produces //ipinfo in the URL.
    sendIpInfo(m_peer->baseUrl() + QLatin1Char('/'), QStringLiteral("alice"), QString());
    QCOMPARE(m_peer->requests().size(), 1);
    QCOMPARE(m_peer->requests().first().target, QByteArray("/ipinfo"));
}

void TestRegistration::directIp_data()
{
    QTest::addColumn<QString>("directInfo");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("log");
    // Empty text means no device and logs nothing, unlike text that fails to parse in the last
    // row.
    QTest::newRow("empty") << QString() << QString() << QStringList();
    QTest::newRow("device") << QStringLiteral(
                                   "{\"brand\":\"HP\",\"deviceName\":\"Lab\",\"ip\":\"10.0.0.7\"}")
                            << QStringLiteral("10.0.0.7") << QStringList();
    QTest::newRow("no ip") << QStringLiteral("{\"brand\":\"HP\"}") << QString() << QStringList();
    // A number isn't converted to text: a value of 7 gives an empty address, just as a missing key
    // does, and neither is logged.
    QTest::newRow("ip not a string") << QStringLiteral("{\"ip\":7}") << QString() << QStringList();
    QTest::newRow("not json") << QStringLiteral("10.0.0.7") << QString()
                              << QStringList{jsonErrorLine("10.0.0.7")};
}

void TestRegistration::directIp()
{
    QFETCH(QString, directInfo);
    QFETCH(QString, ip);
    QFETCH(QStringList, log);
    LogCapture capture;
    QCOMPARE(pickIPFromDirectInfo(directInfo), ip);
    QCOMPARE(capture.lines(), log);
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
