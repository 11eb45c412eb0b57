// SPDX-License-Identifier: GPL-3.0-or-later
// Every network operation against peers that misbehave: each must end in its failure result
// with one log line naming the cause, never hang past the deadline, never read a half body.
// Runs in a private network namespace: the device query always goes to port 8090.
#include "core/directprinterquery.h"
#include "core/httpexchange.h"
#include "core/registration.h"
#include "core/signin.h"
#include "hostile/hostilebehaviours.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/testdata.h"

#include <QMap>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Each test starts its peer on this one port, so a peer has to be gone before the next row
// listens. That is why every peer is a local of its test function.
const quint16 peerPort = 8090;

enum class Operation
{
    Send,
    Remove,
    SignIn,
    Devices
};

// What a test needs to know about an operation to play its server and judge its log. Sign-in and
// the device query share the prefix "request error:", so a log line alone does not tell them
// apart; each row runs just one operation.
struct OperationTraits
{
    QByteArray path;
    // Matched at the start of a log line: the tests expect it once when the exchange fails and not
    // at all when it succeeds.
    QString logPrefix;
    QByteArray successBody; // what the service says when all is well
};

// The success bodies are not interchangeable: send and remove carry the code as the string "200",
// sign-in and devices as the number 200. A value outside the enum falls through to empty traits.
OperationTraits traits(Operation op)
{
    switch (op) {
    case Operation::Send:
        return {"/ipinfo", QStringLiteral("send ip info request error:"), "{\"code\":\"200\"}"};
    case Operation::Remove:
        return {"/remove", QStringLiteral("remove ip info request error:"), "{\"code\":\"200\"}"};
    case Operation::SignIn:
        // errorStatusBodyIgnored() swaps "welcome" for a marker it then looks for in the log and
        // the message. If this text changes, that replacement has to change with it.
        return {"/apis/core/checkuserpassword", QStringLiteral("request error:"),
                "{\"code\":200,\"msg\":\"welcome\",\"data\":{\"username\":\"alice\","
                "\"token\":\"tk-1\"}}"};
    case Operation::Devices:
        // The list holds one device because runOperation() takes an empty result for failure; a
        // reply with no devices could not stand for success.
        return {"/quota/findDeviceInfo", QStringLiteral("request error:"),
                "{\"code\":200,\"data\":[{\"brand\":\"HP\",\"devicename\":\"d1\","
                "\"ip\":\"10.0.0.5\"}]}"};
    }
    return {};
}

// Runs the operation against the peer on loopback; true when it reported success.
bool runOperation(Operation op, const QString &scheme, QString *signInMessage = nullptr)
{
    const QString host = scheme + QStringLiteral("://127.0.0.1");
    const QString base = host + QLatin1Char(':') + QString::number(peerPort);
    switch (op) {
    case Operation::Send:
        return sendIpInfo(base, QStringLiteral("alice"), QStringLiteral("10.0.0.5"));
    case Operation::Remove:
        return removeIpInfo(base);
    case Operation::SignIn: {
        const QPair<QString, QString> result =
            signIn(base, QStringLiteral("alice"), QStringLiteral("pw"));
        if (signInMessage)
            *signInMessage = result.second;
        // Success is judged by the first half of the pair alone. The second half is the message,
        // handed out on success and failure alike when the caller asked for it.
        return !result.first.isEmpty();
    }
    case Operation::Devices:
        // The query puts ":8090" after the server URL itself.
        return !loadDirectPrinter(host).isEmpty();
    }
    return false;
}

} // namespace

// QTest::addColumn<Operation>() and QFETCH carry the value in a QVariant, which needs this
// declaration. It has to stand at global scope, so it comes after the unnamed namespace closes and
// before the first column uses it.
Q_DECLARE_METATYPE(Operation)

class TestHostilePeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around every data row, not once per function, so a limit
    // changed by one row does not reach the next.
    void init();
    void cleanup();

    void hostilePeer_data();
    void hostilePeer();
    void bodyBound_data();
    void bodyBound();
    void selfSignedCertificate_data();
    void selfSignedCertificate();
    void errorStatusBodyIgnored_data();
    void errorStatusBodyIgnored();
    void redirectNeverFollowed_data();
    void redirectNeverFollowed();
    void wholeCompressedReply_data();
    void wholeCompressedReply();

private:
    void addOperationRows(const char *behaviour);

    QTemporaryDir m_dir;
    ExchangeLimits m_defaults;
};

void TestHostilePeers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Read before the first init() shortens the deadline; later this copy is the only record of
    // the original limits.
    m_defaults = exchangeLimits();
    // The bounds the client ships with.
    QCOMPARE(m_defaults.deadlineMs, 30000);
    // 16 * 1024 * 1024 is 16777216 bytes. The "100MiB" rows look for "16 MiB" in the log, so a new
    // default needs a new text there too.
    QCOMPARE(m_defaults.maxBodyBytes, qint64(16 * 1024 * 1024));
}

void TestHostilePeers::init()
{
    // Short enough for the suite, long enough that no loopback exchange comes near it.
    ExchangeLimits limits = m_defaults;
    // Only the deadline changes, from 30 s to 1.5 s; the body bound stays at its default, which
    // the oversized replies in hostilePeer() depend on.
    limits.deadlineMs = 1500;
    setExchangeLimits(limits);
}

void TestHostilePeers::cleanup()
{
    // Also undoes the smaller body bound set by bodyBound(). It runs after a failed check as well,
    // so the restore does not depend on the test reaching its end.
    setExchangeLimits(m_defaults);
}

// Every operation with its row name.
const QList<QPair<const char *, Operation>> &allOperations()
{
    static const QList<QPair<const char *, Operation>> ops = {{"send", Operation::Send},
                                                              {"remove", Operation::Remove},
                                                              {"signin", Operation::SignIn},
                                                              {"devices", Operation::Devices}};
    return ops;
}

// Adds one row per operation, named like "tls-self-signed/send". The caller must already have
// added the columns "op" and "behaviour", in that order, because the values are streamed by
// position.
void TestHostilePeers::addOperationRows(const char *behaviour)
{
    for (const auto &op : allOperations())
        QTest::addRow("%s/%s", behaviour, op.first) << op.second << QByteArray(behaviour);
}

void TestHostilePeers::hostilePeer_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<QByteArray>("behaviour");
    // The one line that must name the failure ("exchange": the operation's own failure line;
    // empty: a reply that parses but lacks the success key owes none), and a fragment of it
    // (empty: any cause).
    QTest::addColumn<QString>("failureLine");
    QTest::addColumn<QString>("cause");
    const QString exchange = QStringLiteral("exchange");
    const QString parser = QStringLiteral("json error:");
    const QMap<QByteArray, QPair<QString, QString>> expected = {
        {"refused", {exchange, QStringLiteral("Connection refused")}},
        {"reset-mid-body", {exchange, QString()}},
        {"closed-mid-body", {exchange, QString()}},
        {"identity-reset-mid-body", {exchange, QString()}},
        {"identity-closed-mid-body", {exchange, QString()}},
        {"never-answers", {exchange, QStringLiteral("timed out")}},
        {"drip", {exchange, QStringLiteral("timed out")}},
        {"100MiB", {exchange, QStringLiteral("16 MiB")}},
        {"100MiB-no-length", {exchange, QStringLiteral("16 MiB")}},
        {"overlong-utf8", {QString(), QString()}},
        {"invalid-utf8", {parser, QString()}},
        {"nul-in-body", {parser, QString()}},
        {"gzip-10-bytes-short", {exchange, QStringLiteral("incomplete")}},
        {"deflate-10-bytes-short", {exchange, QStringLiteral("incomplete")}},
        {"gzip-no-trailer", {exchange, QStringLiteral("incomplete")}},
        {"gzip-no-trailer-no-length", {exchange, QStringLiteral("incomplete")}},
        {"deflate-no-final-block", {exchange, QStringLiteral("incomplete")}},
        {"deflate-no-final-block-no-length", {exchange, QStringLiteral("incomplete")}},
    };
    // A behaviour without an entry has to stop here: value() would return two empty strings, and
    // an empty failure line switches the log checks off in hostilePeer().
    for (const QByteArray &b : httpBehaviours()) {
        QVERIFY2(expected.contains(b), b.constData());
        for (const auto &op : allOperations()) {
            // "exchange" is a placeholder resolved per operation. "never-answers/send" ends up
            // with "send ip info request error:" and the cause "timed out", while "nul-in-body"
            // keeps "json error:" for all four operations.
            const QString line = expected.value(b).first;
            QTest::addRow("%s/%s", b.constData(), op.first)
                << op.second << b << (line == exchange ? traits(op.second).logPrefix : line)
                << expected.value(b).second;
        }
    }
}

// Each behaviour ends in the failure result and exactly one line naming what failed.
void TestHostilePeers::hostilePeer()
{
    QFETCH(Operation, op);
    QFETCH(QByteArray, behaviour);
    QFETCH(QString, failureLine);
    QFETCH(QString, cause);
    const OperationTraits t = traits(op);

    // Declared before the peer so that it outlives it: the peer's behaviour is given this address
    // and may write to it while the exchange runs.
    bool peerStillSending = false;
    LoopbackHttpPeer peer;
    // The peer listens only when installBehaviour() returns true. Otherwise the port stays closed,
    // and the connection attempt itself is what fails.
    if (installBehaviour(peer, t.path, behaviour, t.successBody, &peerStillSending))
        QVERIFY(peer.listen(peerPort));

    LogCapture log;
    QString signInMessage;
    const bool succeeded = runOperation(op, QStringLiteral("http"), &signInMessage);
    QVERIFY2(!succeeded, "a hostile peer was taken for success");
    if (!failureLine.isEmpty()) {
        QCOMPARE(log.countStartingWith(failureLine), 1);
        if (!cause.isEmpty()) {
            // The prefix and the cause must be in the same line. A "timed out" in some other line
            // would not show that the operation's own failure line names it.
            bool named = false;
            for (const QString &line : log.lines())
                named = named || (line.startsWith(failureLine) && line.contains(cause));
            QVERIFY2(named, qPrintable(log.lines().join(QLatin1Char('\n'))));
        }
    }
    // Holds for exchange failures only. With "json error:" a reply did arrive and went on to the
    // parser, so these two checks do not apply.
    if (failureLine == t.logPrefix) {
        // A network failure: the body was never taken as a reply.
        QVERIFY(!log.anyContains(QStringLiteral("succeed, body:")));
        QVERIFY(!log.anyContains(QStringLiteral("code 200")));
    }
    // The 1500 ms deadline must be what ended the exchange. A peer that had finished first would
    // have shown nothing about a slow but steady sender.
    if (behaviour == "drip")
        QVERIFY2(peerStillSending, "the drip ended before the deadline; the test proves nothing");

    // The reply is gone: nothing of it may arrive later.
    QTest::qWait(200);
}

void TestHostilePeers::bodyBound_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<bool>("withLength");
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("succeeds");
    const QList<QPair<const char *, Operation>> ops = {
        {"send", Operation::Send}, {"signin", Operation::SignIn}, {"devices", Operation::Devices}};
    for (const auto &op : ops) {
        QTest::addRow("%s/at-limit", op.first) << op.second << true << 0 << true;
        QTest::addRow("%s/one-over", op.first) << op.second << true << 1 << false;
        QTest::addRow("%s/at-limit-no-length", op.first) << op.second << false << 0 << true;
        QTest::addRow("%s/one-over-no-length", op.first) << op.second << false << 1 << false;
    }
}

// The bound is exact: a body of the limit's size is a reply, one byte more is not.
void TestHostilePeers::bodyBound()
{
    QFETCH(Operation, op);
    QFETCH(bool, withLength);
    QFETCH(int, extra);
    QFETCH(bool, succeeds);
    const OperationTraits t = traits(op);

    // Starts from the limits in force, not from m_defaults, so the short deadline set by init()
    // stays.
    ExchangeLimits limits = exchangeLimits();
    limits.maxBodyBytes = 64 * 1024;
    setExchangeLimits(limits);

    LoopbackHttpPeer peer;
    QVERIFY(peer.listen(peerPort));
    // The limit is 65536 bytes, so the rows send 65536 or 65537. Only the first size may succeed.
    const qint64 total = limits.maxBodyBytes + extra;
    peer.setHandler(t.path, [t, withLength, total](QTcpSocket *socket, const RecordedRequest &) {
        // -1 stands for a reply without a length. The client then cannot refuse by the header and
        // has to notice the excess by counting what arrives.
        socket->write(replyHeaders("200 OK", withLength ? total : -1));
        streamBody(socket, t.successBody, total);
    });

    LogCapture log;
    QCOMPARE(runOperation(op, QStringLiteral("http")), succeeds);
    QCOMPARE(log.countStartingWith(t.logPrefix), succeeds ? 0 : 1);
}

// The "behaviour" column is there because addOperationRows() fills it; the test fetches only the
// operation.
void TestHostilePeers::selfSignedCertificate_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<QByteArray>("behaviour");
    addOperationRows("tls-self-signed");
}

void TestHostilePeers::selfSignedCertificate()
{
    QFETCH(Operation, op);
    if (!QSslSocket::supportsSsl())
        QSKIP("this Qt has no TLS backend");

    SelfSignedTlsPeer peer;
    QVERIFY(peer.createCertificate(m_dir));
    QVERIFY(peer.listen(QHostAddress::LocalHost, peerPort));

    LogCapture log;
    QVERIFY(!runOperation(op, QStringLiteral("https")));
    const OperationTraits t = traits(op);
    QCOMPARE(log.countStartingWith(t.logPrefix), 1);
    QVERIFY2(log.anyContains(QStringLiteral("SSL handshake failed")),
             qPrintable(log.lines().join(QLatin1Char('\n'))));
    QTest::qWait(100);
    // The client gave up before a session existed: no request reached the peer. Qt 6 checks
    // the certificate once the handshake is through (under TLS 1.3 the peer's side is done by
    // then), and sends nothing either.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCOMPARE(peer.encryptedSessions, 0);
#endif
    QVERIFY(peer.plaintextReceived.isEmpty());
}

void TestHostilePeers::errorStatusBodyIgnored_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<int>("status");
    for (int status : {401, 403, 404, 500}) {
        for (const auto &op : allOperations())
            QTest::addRow("%d/%s", status, op.first) << op.second << status;
    }
}

// An error status with a body that would otherwise be a success: the body is never read.
void TestHostilePeers::errorStatusBodyIgnored()
{
    QFETCH(Operation, op);
    QFETCH(int, status);
    const OperationTraits t = traits(op);

    LoopbackHttpPeer peer;
    QVERIFY(peer.listen(peerPort));
    QByteArray body = t.successBody;
    // Only the sign-in body contains "welcome", so the marker matters for that operation. The
    // others are covered by the checks for the success lines.
    body.replace("welcome", "status-body-msg");
    peer.setResponse(t.path, CannedResponse::json(body, status));

    LogCapture log;
    QString message;
    QVERIFY(!runOperation(op, QStringLiteral("http"), &message));
    // One request exactly: an error status must not lead to a second attempt.
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(log.countStartingWith(t.logPrefix), 1);
    QVERIFY(!log.anyContains(QStringLiteral("succeed, body:")));
    QVERIFY(!log.anyContains(QStringLiteral("code 200")));
    QVERIFY(!log.anyContains(QStringLiteral("status-body-msg")));
    if (op == Operation::SignIn) {
        // The user still has to be told something, but the text must not come from the body of the
        // failed reply.
        QVERIFY(!message.isEmpty());
        QVERIFY(!message.contains(QStringLiteral("status-body-msg")));
    }
}

void TestHostilePeers::redirectNeverFollowed_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<int>("status");
    for (int status : {301, 302}) {
        for (const auto &op : allOperations())
            QTest::addRow("%d/%s", status, op.first) << op.second << status;
    }
}

// The redirect's target would say yes; the client must not go there.
void TestHostilePeers::redirectNeverFollowed()
{
    QFETCH(Operation, op);
    QFETCH(int, status);
    const OperationTraits t = traits(op);

    LoopbackHttpPeer peer;
    QVERIFY(peer.listen(peerPort));
    CannedResponse redirect;
    redirect.status = status;
    redirect.reason = status == 301 ? "Moved Permanently" : "Found";
    // The target is on the same peer, so a client that followed it would show up as a second
    // request and also return success.
    redirect.headers.append(
        qMakePair(QByteArray("Location"), peer.baseUrl().toUtf8() + "/elsewhere"));
    redirect.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
    redirect.body = readTestData(QStringLiteral("replies/redirect.html"));
    peer.setResponse(t.path, redirect);
    peer.setResponse("/elsewhere", CannedResponse::json(t.successBody));

    LogCapture log;
    QVERIFY(!runOperation(op, QStringLiteral("http")));
    // The wait comes before the count, so that a request sent late would still be included.
    QTest::qWait(100);
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(peer.requests().first().path, t.path);
    // An HTML body is no JSON: the parser names it.
    QCOMPARE(log.countStartingWith(QStringLiteral("json error:")), 1);
}

void TestHostilePeers::wholeCompressedReply_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<bool>("withLength");
    for (const char *coding : {"gzip", "deflate"}) {
        for (const auto &op : allOperations()) {
            QTest::addRow("%s/%s", coding, op.first) << op.second << QByteArray(coding) << true;
            QTest::addRow("%s-no-length/%s", coding, op.first)
                << op.second << QByteArray(coding) << false;
        }
    }
}

// The compressed counterpart of every short body above, whole: a reply like any other.
void TestHostilePeers::wholeCompressedReply()
{
    QFETCH(Operation, op);
    QFETCH(QByteArray, coding);
    QFETCH(bool, withLength);
    const OperationTraits t = traits(op);

    LoopbackHttpPeer peer;
    QVERIFY(peer.listen(peerPort));
    // zlib picks the wrapper from the window bits: MAX_WBITS is 15 and gives the zlib format,
    // which HTTP calls "deflate"; adding 16 gives 31 and a gzip header and trailer.
    const QByteArray wire =
        compressed(t.successBody, coding == "gzip" ? 16 + MAX_WBITS : MAX_WBITS);
    // The announced length is that of the compressed bytes on the wire, not of the JSON they
    // unpack to.
    installCoded(peer, t.path, coding, wire, withLength ? wire.size() : -1);

    LogCapture log;
    QVERIFY2(runOperation(op, QStringLiteral("http")),
             qPrintable(log.lines().join(QLatin1Char('\n'))));
    QCOMPARE(log.countStartingWith(t.logPrefix), 0);
}

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_hostilepeers.moc"
