// Every network operation against peers that misbehave: each must end in its failure result
// with one log line naming the cause, never hang past the deadline, never read a half body.
// Runs in a private network namespace: the device query always goes to port 8090.
#include "directprinterquery.h"
#include "httpexchange.h"
#include "loopbackhttppeer.h"
#include "registration.h"
#include "signin.h"

#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/socket.h>

namespace {

const quint16 peerPort = 8090;

enum class Operation
{
    Send,
    Remove,
    SignIn,
    Devices
};

struct OperationTraits
{
    QByteArray path;
    QString logPrefix;
    QByteArray successBody; // what the service says when all is well
};

OperationTraits traits(Operation op)
{
    switch (op) {
    case Operation::Send:
        return {"/ipinfo", QStringLiteral("send ip info request error:"), "{\"code\":\"200\"}"};
    case Operation::Remove:
        return {"/remove", QStringLiteral("remove ip info request error:"), "{\"code\":\"200\"}"};
    case Operation::SignIn:
        return {"/apis/core/checkuserpassword", QStringLiteral("request error:"),
                "{\"code\":200,\"msg\":\"welcome\",\"data\":{\"username\":\"alice\","
                "\"token\":\"tk-1\"}}"};
    case Operation::Devices:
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
        return !result.first.isEmpty();
    }
    case Operation::Devices:
        // The query puts ":8090" after the server URL itself.
        return !loadDirectPrinter(host).isEmpty();
    }
    return false;
}

// A reset, not a polite close: the kernel sends RST when the socket closes with linger 0.
void resetConnection(QTcpSocket *socket)
{
    socket->flush();
    const linger hard{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket->abort();
}

QByteArray headers(const QByteArray &status, qint64 contentLength)
{
    QByteArray out = "HTTP/1.0 " + status + "\r\nContent-Type: application/json\r\n";
    if (contentLength >= 0)
        out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    return out + "\r\n";
}

// Streams `total` bytes of body: the success body, then blanks (still valid JSON), so only
// the size bound stands between the client and a success.
void streamBody(QTcpSocket *socket, const QByteArray &start, qint64 total)
{
    static const QByteArray blanks(1024 * 1024, ' ');
    auto written = std::make_shared<qint64>(0);
    auto pump = [socket, start, total, written] {
        while (*written < total && socket->bytesToWrite() < 4 * blanks.size()) {
            QByteArray chunk = *written == 0 ? start : QByteArray();
            chunk += blanks.left(int(qMin<qint64>(blanks.size(), total - *written)) - chunk.size());
            const qint64 n = socket->write(chunk);
            if (n < 0)
                return; // the client hung up, as it should
            *written += n;
        }
        if (*written >= total)
            socket->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

// A TLS peer with a certificate nobody vouches for.
class SelfSignedTlsPeer : public QTcpServer
{
public:
    QSslCertificate certificate;
    QSslKey key;
    int encryptedSessions = 0;
    QByteArray plaintextReceived;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        connect(socket, &QSslSocket::encrypted, this, [this] { ++encryptedSessions; });
        connect(socket, &QSslSocket::readyRead, this,
                [this, socket] { plaintextReceived += socket->readAll(); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }
};

int linesStartingWith(const LogCapture &log, const QString &prefix)
{
    int n = 0;
    for (const QString &line : log.lines())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestHostilePeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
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

private:
    void addOperationRows(const char *behaviour);

    QTemporaryDir m_dir;
    ExchangeLimits m_defaults;
};

void TestHostilePeers::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_defaults = exchangeLimits();
    // The bounds the client ships with.
    QCOMPARE(m_defaults.deadlineMs, 30000);
    QCOMPARE(m_defaults.maxBodyBytes, qint64(16 * 1024 * 1024));
}

void TestHostilePeers::init()
{
    // Short enough for the suite, long enough that no loopback exchange comes near it.
    ExchangeLimits limits = m_defaults;
    limits.deadlineMs = 1500;
    setExchangeLimits(limits);
}

void TestHostilePeers::cleanup()
{
    setExchangeLimits(m_defaults);
}

void TestHostilePeers::addOperationRows(const char *behaviour)
{
    const QList<QPair<const char *, Operation>> ops = {{"send", Operation::Send},
                                                       {"remove", Operation::Remove},
                                                       {"signin", Operation::SignIn},
                                                       {"devices", Operation::Devices}};
    for (const auto &op : ops)
        QTest::addRow("%s/%s", behaviour, op.first) << op.second << QByteArray(behaviour);
}

void TestHostilePeers::hostilePeer_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<QByteArray>("behaviour");
    for (const char *b :
         {"refused", "reset-mid-body", "closed-mid-body", "never-answers", "drip", "100MiB",
          "100MiB-no-length", "overlong-utf8", "invalid-utf8", "nul-in-body"})
        addOperationRows(b);
}

// Each behaviour ends in the failure result and exactly one line naming what failed.
void TestHostilePeers::hostilePeer()
{
    QFETCH(Operation, op);
    QFETCH(QByteArray, behaviour);
    const OperationTraits t = traits(op);

    LoopbackHttpPeer peer;
    bool peerStillSending = false;
    // The line that must name the failure: the exchange's own, or the parser's.
    QString failureLine = t.logPrefix;
    QString cause;

    if (behaviour == "refused") {
        cause = QStringLiteral("Connection refused");
    } else {
        QVERIFY(peer.listen(peerPort));
    }

    if (behaviour == "reset-mid-body") {
        // A complete success body, but the peer promised more and then resets: the client
        // must not take what it has.
        peer.setHandler(t.path, [t](QTcpSocket *socket, const RecordedRequest &) {
            const QByteArray half = t.successBody + "    ";
            socket->write(headers("200 OK", half.size() + 100) + half);
            QTimer::singleShot(100, socket, [socket] { resetConnection(socket); });
        });
    } else if (behaviour == "closed-mid-body") {
        // The same, ended with an orderly close instead of a reset.
        peer.setHandler(t.path, [t](QTcpSocket *socket, const RecordedRequest &) {
            const QByteArray half = t.successBody + "    ";
            socket->write(headers("200 OK", half.size() + 100) + half);
            QTimer::singleShot(100, socket, [socket] { socket->disconnectFromHost(); });
        });
    } else if (behaviour == "never-answers") {
        peer.setHandler(t.path, [](QTcpSocket *, const RecordedRequest &) {});
        cause = QStringLiteral("timed out");
    } else if (behaviour == "drip") {
        // One byte every 50 ms of a valid success body padded with blanks: never idle, but
        // far longer than the deadline allows.
        peer.setHandler(
            t.path, [t, &peerStillSending](QTcpSocket *socket, const RecordedRequest &) {
                const QByteArray body = t.successBody + QByteArray(200, ' ');
                socket->write(headers("200 OK", body.size()));
                auto *timer = new QTimer(socket);
                auto sent = std::make_shared<int>(0);
                peerStillSending = true;
                QObject::connect(timer, &QTimer::timeout, socket, [=, &peerStillSending] {
                    socket->write(body.mid(*sent, 1));
                    if (++*sent == body.size()) {
                        peerStillSending = false;
                        timer->stop();
                        socket->disconnectFromHost();
                    }
                });
                timer->start(50);
            });
        cause = QStringLiteral("timed out");
    } else if (behaviour.startsWith("100MiB")) {
        const bool withLength = behaviour == "100MiB";
        peer.setHandler(t.path, [t, withLength](QTcpSocket *socket, const RecordedRequest &) {
            const qint64 total = qint64(100) * 1024 * 1024;
            socket->write(headers("200 OK", withLength ? total : -1));
            streamBody(socket, t.successBody, total);
        });
        cause = QStringLiteral("16 MiB");
    } else if (behaviour == "overlong-utf8") {
        // "code" with its "o" as the overlong pair C1 AF: a decoder that accepts overlong
        // forms would find the success key.
        QByteArray body = t.successBody;
        body.replace("\"code\"", "\"c\xC1\xAF"
                                 "de\"");
        peer.setResponse(t.path, CannedResponse::json(body));
        failureLine.clear(); // a well-formed reply without the key: no line is owed
    } else if (behaviour == "invalid-utf8") {
        peer.setResponse(t.path, CannedResponse::json("\xFF\xFE\xFD{\"code\":\"200\"}"));
        failureLine = QStringLiteral("json error:");
    } else if (behaviour == "nul-in-body") {
        // Decoding stops at the NUL: what remains is no JSON.
        QByteArray body = t.successBody;
        body.insert(4, '\0');
        peer.setResponse(t.path, CannedResponse::json(body));
        failureLine = QStringLiteral("json error:");
    }

    LogCapture log;
    QString signInMessage;
    const bool succeeded = runOperation(op, QStringLiteral("http"), &signInMessage);
    QVERIFY2(!succeeded, "a hostile peer was taken for success");
    if (!failureLine.isEmpty()) {
        QCOMPARE(linesStartingWith(log, failureLine), 1);
        if (!cause.isEmpty()) {
            bool named = false;
            for (const QString &line : log.lines())
                named = named || (line.startsWith(failureLine) && line.contains(cause));
            QVERIFY2(named, qPrintable(log.lines().join(QLatin1Char('\n'))));
        }
    }
    if (behaviour != "overlong-utf8" && behaviour != "invalid-utf8" && behaviour != "nul-in-body") {
        // A network failure: the body was never taken as a reply.
        QVERIFY(!log.anyContains(QStringLiteral("succeed, body:")));
        QVERIFY(!log.anyContains(QStringLiteral("code 200")));
    }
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

    ExchangeLimits limits = exchangeLimits();
    limits.maxBodyBytes = 64 * 1024;
    setExchangeLimits(limits);

    LoopbackHttpPeer peer;
    QVERIFY(peer.listen(peerPort));
    const qint64 total = limits.maxBodyBytes + extra;
    peer.setHandler(t.path, [t, withLength, total](QTcpSocket *socket, const RecordedRequest &) {
        socket->write(headers("200 OK", withLength ? total : -1));
        streamBody(socket, t.successBody, total);
    });

    LogCapture log;
    QCOMPARE(runOperation(op, QStringLiteral("http")), succeeds);
    QCOMPARE(linesStartingWith(log, t.logPrefix), succeeds ? 0 : 1);
}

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

    const QString certPath = m_dir.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = m_dir.filePath(QStringLiteral("key.pem"));
    if (!QFile::exists(certPath)) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath,
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));

    SelfSignedTlsPeer peer;
    peer.certificate = QSslCertificate(&certFile, QSsl::Pem);
    peer.key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    QVERIFY(!peer.certificate.isNull() && !peer.key.isNull());
    QVERIFY(peer.listen(QHostAddress::LocalHost, peerPort));

    LogCapture log;
    QVERIFY(!runOperation(op, QStringLiteral("https")));
    const OperationTraits t = traits(op);
    QCOMPARE(linesStartingWith(log, t.logPrefix), 1);
    QVERIFY2(log.anyContains(QStringLiteral("SSL handshake failed")),
             qPrintable(log.lines().join(QLatin1Char('\n'))));
    QTest::qWait(100);
    // The client gave up before a session existed: no request reached the peer.
    QCOMPARE(peer.encryptedSessions, 0);
    QVERIFY(peer.plaintextReceived.isEmpty());
}

void TestHostilePeers::errorStatusBodyIgnored_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<int>("status");
    const QList<QPair<const char *, Operation>> ops = {{"send", Operation::Send},
                                                       {"remove", Operation::Remove},
                                                       {"signin", Operation::SignIn},
                                                       {"devices", Operation::Devices}};
    for (int status : {401, 403, 404, 500}) {
        for (const auto &op : ops)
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
    body.replace("welcome", "status-body-msg");
    peer.setResponse(t.path, CannedResponse::json(body, status));

    LogCapture log;
    QString message;
    QVERIFY(!runOperation(op, QStringLiteral("http"), &message));
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(linesStartingWith(log, t.logPrefix), 1);
    QVERIFY(!log.anyContains(QStringLiteral("succeed, body:")));
    QVERIFY(!log.anyContains(QStringLiteral("code 200")));
    QVERIFY(!log.anyContains(QStringLiteral("status-body-msg")));
    if (op == Operation::SignIn) {
        QVERIFY(!message.isEmpty());
        QVERIFY(!message.contains(QStringLiteral("status-body-msg")));
    }
}

void TestHostilePeers::redirectNeverFollowed_data()
{
    QTest::addColumn<Operation>("op");
    QTest::addColumn<int>("status");
    const QList<QPair<const char *, Operation>> ops = {{"send", Operation::Send},
                                                       {"remove", Operation::Remove},
                                                       {"signin", Operation::SignIn},
                                                       {"devices", Operation::Devices}};
    for (int status : {301, 302}) {
        for (const auto &op : ops)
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
    redirect.headers.append(
        qMakePair(QByteArray("Location"), peer.baseUrl().toUtf8() + "/elsewhere"));
    redirect.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
    redirect.body = readTestData(QStringLiteral("replies/redirect.html"));
    peer.setResponse(t.path, redirect);
    peer.setResponse("/elsewhere", CannedResponse::json(t.successBody));

    LogCapture log;
    QVERIFY(!runOperation(op, QStringLiteral("http")));
    QTest::qWait(100);
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(peer.requests().first().path, t.path);
    // An HTML body is no JSON: the parser names it.
    QCOMPARE(linesStartingWith(log, QStringLiteral("json error:")), 1);
}

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_hostilepeers.moc"
