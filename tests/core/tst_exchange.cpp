// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/httpexchange.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/testdata.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTranslator>
#include <QtTest>
#include <zlib.h>

namespace {
// Runs blocking HTTP exchanges against a loopback peer and compares what comes back, what was
// logged and, in several tests, what the peer recorded. init() makes a new peer for each test
// function and row; a test then gives it a canned response or a socket handler, sets limits if it
// needs them, and starts the exchange. The exchange waits in an event loop, so timers set by a
// test fire during the wait; the nested and quitting tests depend on that. Limits outlast the test
// that sets them, so cleanup() restores the defaults.
const QString PREFIX = QStringLiteral("test request error:");

// Leaves the other fields at their defaults; getSendsNothingOfItsOwn() checks that this gives a
// plain GET.
ExchangeRequest get(const QString &url)
{
    ExchangeRequest request;
    request.url = url;
    request.logPrefix = PREFIX;
    return request;
}

// An empty contentType stands for no Content-Type header at all, as the "empty, no type" row
// shows.
ExchangeRequest post(const QString &url, const QByteArray &body, const QString &contentType)
{
    ExchangeRequest request = get(url);
    request.method = ExchangeRequest::Method::Post;
    request.body = body;
    request.contentType = contentType;
    return request;
}

// The line the exchange writes for a failure: the prefix, then the quoted description.
QString failureLine(QString description)
{
    // Escaped before the outer quotes are added, so those stay bare: the text Protocol "" is
    // unknown is logged as "Protocol \"\" is unknown" after the prefix.
    description.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return PREFIX + QStringLiteral(" \"") + description + QLatin1Char('"');
}

// A negative length leaves Content-Length out; under HTTP/1.0 the body then ends where the peer
// closes the connection.
QByteArray statusAndHeaders(qint64 contentLength)
{
    QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n";
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    return head + "\r\n";
}
// `texts` compressed as one stream (windowBits as zlib takes them), flushed after each text
// so that each piece inflates to its text alone; `members` makes each text a gzip member of
// its own instead.
QList<QByteArray> compressedPieces(const QList<QByteArray> &texts, int windowBits, bool members)
{
    QList<QByteArray> pieces;
    z_stream stream{};
    // windowBits also chooses the wrapping: MAX_WBITS, 15, gives a zlib stream, and 16 + 15 = 31 a
    // gzip one.
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    for (int i = 0; i < texts.size(); ++i) {
        const bool last = i == texts.size() - 1;
        // Each text gets a single deflate() call, so the buffer must take its whole output. The
        // 1024 extra bytes leave room for the header, the trailer and the flush marker, which can
        // outweigh a very short text.
        QByteArray out(texts.at(i).size() + 1024, Qt::Uninitialized);
        // zlib declares its input pointer non-const by default; deflate() only reads through it.
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(texts.at(i).constData()));
        stream.avail_in = uInt(texts.at(i).size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        // Z_SYNC_FLUSH brings out everything fed so far and keeps the stream open for the next
        // text. Z_FINISH ends the stream and writes its trailer, after the last text or after each
        // member.
        deflate(&stream, members || last ? Z_FINISH : Z_SYNC_FLUSH);
        // avail_out is the room left unused: of 3000 + 1024 = 4024 bytes with 4000 left over, 24
        // are kept.
        out.truncate(out.size() - int(stream.avail_out));
        pieces.append(out);
        // A finished stream takes no more input. The reset starts the next member with the
        // settings given to deflateInit2().
        if (members)
            deflateReset(&stream);
    }
    deflateEnd(&stream);
    return pieces;
}
} // namespace

class TestExchange : public QObject
{
    Q_OBJECT

private slots:
    // init() and cleanup() surround each data row, not just each test function.
    void init();
    void cleanup();
    void defaultLimits();
    void getSendsNothingOfItsOwn();
    void postCarriesBodyAndContentType_data();
    void postCarriesBodyAndContentType();
    void bodyDecoding_data();
    void bodyDecoding();
    void failures_data();
    void failures();
    void redirectIsNotFollowed();
    void deadlineEndsExchange_data();
    void deadlineEndsExchange();
    void bodyLimit_data();
    void bodyLimit();
    void contentEncoding_data();
    void contentEncoding();
    void inflatedBodyCountedWhole_data();
    void inflatedBodyCountedWhole();
    void nestedExchangeCompletesFirst();
    void failuresShownInTheCatalogue_data();
    void failuresShownInTheCatalogue();
    // Last: quitting leaves the thread's loops refusing to run until the application runs again.
    void quitDuringWait_data();
    void quitDuringWait();

private:
    // Set only between init() and cleanup(). The _data functions run outside that span, so they
    // cannot ask the peer for its address.
    LoopbackHttpPeer *m_peer = nullptr;
};

void TestExchange::init()
{
    // A new peer for each row starts with no responses or requests from the row before. No port is
    // named here, so the tests build their addresses on baseUrl().
    m_peer = new LoopbackHttpPeer(this);
    QVERIFY(m_peer->listen());
}

// QTest calls this after a failed test too, so a shortened deadline or a small body limit cannot
// leak into the next row.
void TestExchange::cleanup()
{
    delete m_peer;
    m_peer = nullptr;
    setExchangeLimits(ExchangeLimits());
}

// Runs before the tests that set limits, so it reads the values the exchange starts with.
// cleanup() goes back to the same defaults.
void TestExchange::defaultLimits()
{
    QCOMPARE(exchangeLimits().deadlineMs, 30000);
    QCOMPARE(exchangeLimits().maxBodyBytes, qint64(16 * 1024 * 1024));
}

void TestExchange::getSendsNothingOfItsOwn()
{
    m_peer->setResponse("/quota/findDeviceInfo", CannedResponse::json("{\"code\":200}"));
    LogCapture capture;
    const ExchangeResult result = runBlockingExchange(
        get(m_peer->baseUrl() + QStringLiteral("/quota/findDeviceInfo?isRoam=0")));
    QVERIFY(result.ok);
    QCOMPARE(result.body, QStringLiteral("{\"code\":200}"));
    QCOMPARE(result.error, QString());
    // A successful exchange writes nothing to the log.
    QCOMPARE(capture.lines(), QStringList());

    QCOMPARE(m_peer->requests().size(), 1);
    const RecordedRequest request = m_peer->requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, QByteArray("/quota/findDeviceInfo?isRoam=0"));
    // The exchange adds no type for a body that a GET does not have, and no session or
    // credentials.
    QVERIFY(!request.hasHeader("Content-Type"));
    QVERIFY(!request.hasHeader("Cookie"));
    QVERIFY(!request.hasHeader("Authorization"));
    QCOMPARE(request.body, QByteArray());
}

void TestExchange::postCarriesBodyAndContentType_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("contentType");
    QTest::newRow("json") << QByteArray("{\"direct\":\"\",\"username\":\"alice\"}")
                          << QStringLiteral("application/json");
    // Without a body the request must still carry "Content-Length: 0", which the test compares
    // with the body's size.
    QTest::newRow("empty, no type") << QByteArray() << QString();
    QTest::newRow("form") << QByteArray("username=a%20b&password=x")
                          << QStringLiteral("application/x-www-form-urlencoded");
    // The three escaped bytes are one character in UTF-8. Content-Length counts bytes, so a length
    // taken from characters would come out two short.
    QTest::newRow("utf-8 bytes") << QByteArray("{\"username\":\"\xe5\xbc\xa0\"}")
                                 << QStringLiteral("application/json");
}

void TestExchange::postCarriesBodyAndContentType()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, contentType);
    m_peer->setResponse("/ipinfo", CannedResponse::json("{\"code\":\"200\"}"));
    const ExchangeResult result =
        runBlockingExchange(post(m_peer->baseUrl() + QStringLiteral("/ipinfo"), body, contentType));
    QVERIFY(result.ok);

    QCOMPARE(m_peer->requests().size(), 1);
    const RecordedRequest request = m_peer->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/ipinfo"));
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("Content-Length"), QByteArray::number(body.size()));
    // Tells a header that is missing from one sent empty, which the comparison of values below
    // cannot do.
    QCOMPARE(request.hasHeader("Content-Type"), !contentType.isEmpty());
    QCOMPARE(request.header("Content-Type"), contentType.toUtf8());
}

void TestExchange::bodyDecoding_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("body");
    // Two bytes on the wire become one character in the result.
    QTest::newRow("utf-8") << QByteArray("{\"n\":\"\xc3\xa9\"}")
                           << QString::fromUtf8("{\"n\":\"\xc3\xa9\"}");
    // The size is passed because a QByteArray made from the literal alone would end at the zero
    // byte: 7 bytes of JSON, the zero and 8 bytes of "trailing" make 16. The decoded body ends
    // before the zero.
    QTest::newRow("cut at nul") << QByteArray("{\"a\":1}\0trailing", 16)
                                << QStringLiteral("{\"a\":1}");
    // An empty body is a success with an empty text, not a failure.
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestExchange::bodyDecoding()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, body);
    m_peer->setResponse("/x", CannedResponse::json(wire));
    const ExchangeResult result =
        runBlockingExchange(get(m_peer->baseUrl() + QStringLiteral("/x")));
    QVERIFY(result.ok);
    QCOMPARE(result.body, body);
}

void TestExchange::failures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    // A port that was free a moment ago and is closed now.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // The port is read while the probe still listens, since a closed QTcpServer reports port 0.
    const QString closed =
        QStringLiteral("http://127.0.0.1:") + QString::number(probe.serverPort());
    probe.close();

    // Status 0 marks the rows whose address and error text are used as they stand, with no
    // response set on the peer.
    QTest::newRow("empty url") << QString() << 0 << QStringLiteral("Protocol \"\" is unknown");
    QTest::newRow("no scheme") << QStringLiteral("printhost/ipinfo") << 0
                               << QStringLiteral("Protocol \"\" is unknown");
    QTest::newRow("refused") << closed + QStringLiteral("/x") << 0
                             << QStringLiteral("Connection refused");
    // In the rows with a status the address is only a path and the error only its tail. failures()
    // completes both, because the peer does not exist yet when this table is filled.
    QTest::newRow("404") << QStringLiteral("/missing") << 404
                         << QStringLiteral(" - server replied: Not Found");
    QTest::newRow("500") << QStringLiteral("/broken") << 500
                         << QStringLiteral(" - server replied: Internal Server Error");
}

void TestExchange::failures()
{
    QFETCH(QString, url);
    QFETCH(int, status);
    QFETCH(QString, error);
    if (status) {
        // An error status carries a body that would pass any success rule: it must not be read.
        m_peer->setResponse(url.toUtf8(), CannedResponse::json("{\"code\":\"200\"}", status));
        // The order matters: the response above is registered under the bare path, and the error
        // text below needs the full address. For "/missing" the result is "Error transferring ",
        // the address, then " - server replied: Not Found".
        url = m_peer->baseUrl() + url;
        error = QStringLiteral("Error transferring ") + url + error;
    }
    LogCapture capture;
    const ExchangeResult result =
        runBlockingExchange(post(url, "{}", QStringLiteral("application/json")));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, error);
    QCOMPARE(result.body, QString());
    // A failure is logged exactly once, in the same words as result.error.
    QCOMPARE(capture.lines(), QStringList{failureLine(error)});
}

void TestExchange::redirectIsNotFollowed()
{
    CannedResponse moved;
    moved.status = 302;
    moved.reason = "Found";
    moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/login")));
    moved.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
    moved.body = readTestData(QStringLiteral("replies/redirect.html"));
    m_peer->setResponse("/ipinfo", moved);
    // A good reply waits at the redirect's target, so following it would succeed as well; the body
    // and the count of requests show that it was not followed.
    m_peer->setResponse("/login", CannedResponse::json("{\"code\":\"200\"}"));

    LogCapture capture;
    const ExchangeResult result = runBlockingExchange(post(
        m_peer->baseUrl() + QStringLiteral("/ipinfo"), "{}", QStringLiteral("application/json")));
    // A 302 counts as a completed exchange, and its body is handed to the caller like any other.
    QVERIFY(result.ok);
    QCOMPARE(result.body, QString::fromUtf8(moved.body));
    QCOMPARE(m_peer->requests().size(), 1);
    QCOMPARE(capture.lines(), QStringList());
}

void TestExchange::deadlineEndsExchange_data()
{
    QTest::addColumn<bool>("drip");
    // The two rows separate a deadline from an idle timeout: in the second, bytes keep arriving
    // and would restart an idle timer each time, yet the exchange must end just the same.
    QTest::newRow("silent peer") << false;
    QTest::newRow("one byte per 100 ms") << true;
}

void TestExchange::deadlineEndsExchange()
{
    QFETCH(bool, drip);
    ExchangeLimits limits;
    limits.deadlineMs = 300;
    setExchangeLimits(limits);

    m_peer->setHandler("/slow", [drip](QTcpSocket *socket, const RecordedRequest &) {
        // Returning without a write leaves the request unanswered and the connection open.
        if (!drip)
            return;
        // At one byte per 100 ms the promised 100000 bytes would take 10000 seconds, so the body
        // cannot be complete within the 300 ms deadline.
        socket->write(statusAndHeaders(100000));
        // The socket is the timer's parent and the context of the connection, so the dripping ends
        // with the socket.
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
        timer->start(100);
    });

    LogCapture capture;
    QElapsedTimer clock;
    clock.start();
    const ExchangeResult result =
        runBlockingExchange(get(m_peer->baseUrl() + QStringLiteral("/slow")));
    qInfo("ended after %lld ms", clock.elapsed());
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("exchange timed out after 300 ms"));
    QCOMPARE(result.body, QString());
    // Asks only that the line is there; other lines may stand beside it.
    QVERIFY(capture.contains(failureLine(result.error)));
}

void TestExchange::bodyLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("declared"); // Content-Length sent, -1 for none
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("error"); // empty: within the limit

    // The expected texts word a limit of 1048576 bytes as "1 MiB" and one of 4096 as "4096 bytes".
    const qint64 mib = 1024 * 1024;
    // The limit itself is allowed: 4096 bytes pass, and 4097 in the next row fail.
    QTest::newRow("at the limit") << qint64(4096) << qint64(4096) << 4096 << QString();
    QTest::newRow("declared above, body sent")
        << qint64(4096) << qint64(4097) << 4097
        << QStringLiteral("reply body larger than 4096 bytes");
    // Nothing but the header arrives: only an early check of it avoids waiting for the deadline.
    QTest::newRow("declared above, body withheld")
        << mib << 2 * mib << 0 << QStringLiteral("reply body larger than 1 MiB");
    // With no length announced, the limit can only act on the bytes as they arrive.
    QTest::newRow("undeclared, too long") << qint64(4096) << qint64(-1) << 100000
                                          << QStringLiteral("reply body larger than 4096 bytes");
    QTest::newRow("undeclared, within") << qint64(4096) << qint64(-1) << 4000 << QString();
}

void TestExchange::bodyLimit()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, declared);
    QFETCH(int, sent);
    QFETCH(QString, error);
    ExchangeLimits limits;
    limits.maxBodyBytes = limit;
    // Long enough that the limit and not the deadline ends a row. If the early check of the header
    // failed, the withheld body would end in the timeout's text after 5 seconds, and the
    // comparison of errors would show it.
    limits.deadlineMs = 5000;
    setExchangeLimits(limits);

    m_peer->setHandler("/big", [=](QTcpSocket *socket, const RecordedRequest &) {
        socket->write(statusAndHeaders(declared));
        socket->write(QByteArray(sent, 'x'));
        // Closes when no length was announced, since the close is then the body's end, or when
        // everything announced has been sent. With 2 MiB declared and 0 bytes sent the connection
        // stays open, so a lost connection cannot be what ends that exchange.
        if (declared < 0 || sent >= declared)
            socket->disconnectFromHost();
    });

    LogCapture capture;
    const ExchangeResult result =
        runBlockingExchange(get(m_peer->baseUrl() + QStringLiteral("/big")));
    QCOMPARE(result.error, error);
    QCOMPARE(result.ok, error.isEmpty());
    // A body over the limit is dropped whole, not cut down to the limit.
    QCOMPARE(result.body.size(), error.isEmpty() ? sent : 0);
    if (!error.isEmpty())
        QCOMPARE(capture.lines(), QStringList{failureLine(error)});
}

void TestExchange::contentEncoding_data()
{
    QTest::addColumn<QByteArray>("encoding"); // the Content-Encoding header
    QTest::addColumn<QByteArray>("wire");     // the body bytes as sent
    QTest::addColumn<qint64>("declared");     // Content-Length, -1 for none
    QTest::addColumn<QString>("failure");     // what the failure line says; empty: a reply

    const QByteArray json = "{\"code\":\"200\"}";
    // gzip -9n of json.
    const QByteArray gzipped =
        QByteArray::fromBase64("H4sIAAAAAAACA6tWSs5PSVWyUjIyMFCqBQBKNVWODgAAAA==");
    // zlib (RFC 1950) of json, what HTTP calls deflate.
    const QByteArray deflated = QByteArray::fromBase64("eNqrVkrOT0lVslIyMjBQqgUAH90D6A==");
    // The bare deflate stream (RFC 1951) of json, which some servers send as deflate.
    const QByteArray bareDeflated = QByteArray::fromBase64("q1ZKzk9JVbJSMjIwUKoFAA==");
    // zlib of json flushed but never finished: all of json inflates, the final block is missing.
    const QByteArray unfinished = QByteArray::fromBase64("eNqqVkrOT0lVslIyMjBQqgUAAAD//w==");
    // gzip without its trailer (CRC and size), and with a wrong CRC.
    const QByteArray noTrailer = gzipped.left(gzipped.size() - 8);
    QByteArray badCrc = gzipped;
    // The trailer is four bytes of CRC followed by four of size, so the byte at size - 8 is the
    // first of the CRC. Flipping one bit makes the checksum wrong and leaves the compressed data
    // and the length as they were.
    badCrc[badCrc.size() - 8] = char(badCrc.at(badCrc.size() - 8) ^ 0x01);
    // json as two gzip members, split after "{\"cod", and an empty member.
    const QByteArray firstMember = QByteArray::fromBase64("H4sIAAAAAAACA6tWSs5PAQAm5jCgBQAAAA==");
    const QByteArray secondMember =
        QByteArray::fromBase64("H4sIAAAAAAACA0tVslIyMjBQqgUAOVZ+iwkAAAA=");
    const QByteArray emptyMember = QByteArray::fromBase64("H4sIAAAAAAACAwMAAAAAAAAAAAA=");
    const QByteArray twoMembers = firstMember + secondMember;
    QByteArray secondBadCrc = twoMembers;
    // Only the second member's checksum is spoilt, so reading that stopped after the first member
    // would not notice.
    secondBadCrc[secondBadCrc.size() - 8] = char(secondBadCrc.at(secondBadCrc.size() - 8) ^ 0x01);
    const qint64 length = json.size();
    // json is 14 bytes long, so with 100 more declared this becomes "reply body incomplete, 14 of
    // 114 bytes".
    const QString shortOf = QStringLiteral("reply body incomplete, %1 of %2 bytes");
    // Two different verdicts on compressed data: this one for a stream that stops before its end,
    // the next for bytes that cannot belong to it.
    const QString endsEarly =
        QStringLiteral("reply body incomplete, the compressed data ends early");
    const QString damaged = QStringLiteral("reply body unreadable, the compressed data is damaged");

    QTest::newRow("identity, whole") << QByteArray("identity") << json << length << QString();
    QTest::newRow("identity, cut short")
        << QByteArray("identity") << json << length + 100 << shortOf.arg(length).arg(length + 100);
    QTest::newRow("Identity, cut short")
        << QByteArray("Identity") << json << length + 100 << shortOf.arg(length).arg(length + 100);
    // Only gzip and deflate are inflated; any other coding is taken as sent and held to it.
    QTest::newRow("br, cut short")
        << QByteArray("br") << json << length + 100 << shortOf.arg(length).arg(length + 100);
    // A list of codings is not the single name "gzip", so the body is taken as sent: its 14 plain
    // bytes are counted against the length, and no damaged gzip data is reported.
    QTest::newRow("gzip, identity, cut short")
        << QByteArray("gzip, identity") << json << length + 100
        << shortOf.arg(length).arg(length + 100);
    QTest::newRow("gzip, whole") << QByteArray("gzip") << gzipped << qint64(gzipped.size())
                                 << QString();
    // The coding's name is matched without regard to case; otherwise the compressed bytes
    // themselves would be returned as the body.
    QTest::newRow("GZIP, whole") << QByteArray("GZIP") << gzipped << qint64(gzipped.size())
                                 << QString();
    // With no length to compare, only the end of the gzip stream proves the body whole.
    QTest::newRow("gzip, no length") << QByteArray("gzip") << gzipped << qint64(-1) << QString();
    QTest::newRow("deflate, whole")
        << QByteArray("deflate") << deflated << qint64(deflated.size()) << QString();
    // The name "deflate" has to cover both forms, with the zlib wrapping and without it.
    QTest::newRow("deflate, bare stream, whole")
        << QByteArray("deflate") << bareDeflated << qint64(bareDeflated.size()) << QString();
    // The length counts the compressed bytes as sent.
    QTest::newRow("gzip, 10 bytes short")
        << QByteArray("gzip") << gzipped << qint64(gzipped.size() + 10)
        << shortOf.arg(gzipped.size()).arg(gzipped.size() + 10);
    QTest::newRow("deflate, 10 bytes short")
        << QByteArray("deflate") << deflated << qint64(deflated.size() + 10)
        << shortOf.arg(deflated.size()).arg(deflated.size() + 10);
    // All of json inflates, and the length holds: only the stream's own end tells.
    QTest::newRow("gzip, trailer cut off")
        << QByteArray("gzip") << noTrailer << qint64(noTrailer.size()) << endsEarly;
    QTest::newRow("gzip, trailer cut off, no length")
        << QByteArray("gzip") << noTrailer << qint64(-1) << endsEarly;
    // The CRC is still there and only the size is gone: the stream counts as cut short, not as
    // damaged.
    QTest::newRow("gzip, half a trailer")
        << QByteArray("gzip") << gzipped.left(gzipped.size() - 4) << qint64(-1) << endsEarly;
    QTest::newRow("deflate, no final block")
        << QByteArray("deflate") << unfinished << qint64(unfinished.size()) << endsEarly;
    QTest::newRow("deflate, no final block, no length")
        << QByteArray("deflate") << unfinished << qint64(-1) << endsEarly;
    QTest::newRow("gzip, wrong checksum")
        << QByteArray("gzip") << badCrc << qint64(badCrc.size()) << damaged;
    // The length holds, but the bytes are no gzip stream from the start, so they count as damaged
    // and are not passed on as plain text.
    QTest::newRow("gzip, not compressed at all") << QByteArray("gzip") << json << length << damaged;
    // A gzip body is every member in turn; nothing but members may follow the first.
    QTest::newRow("gzip, two members")
        << QByteArray("gzip") << twoMembers << qint64(twoMembers.size()) << QString();
    QTest::newRow("gzip, two members, no length")
        << QByteArray("gzip") << twoMembers << qint64(-1) << QString();
    // An empty member adds no text, and one at the front must not be mistaken for the end of the
    // body: the result is still the whole of json.
    const QByteArray withEmpty = emptyMember + firstMember + emptyMember + secondMember;
    QTest::newRow("gzip, empty members among them")
        << QByteArray("gzip") << withEmpty << qint64(withEmpty.size()) << QString();
    QTest::newRow("gzip, second member without its trailer")
        << QByteArray("gzip") << twoMembers.left(twoMembers.size() - 8)
        << qint64(twoMembers.size() - 8) << endsEarly;
    QTest::newRow("gzip, second member with a wrong checksum")
        << QByteArray("gzip") << secondBadCrc << qint64(secondBadCrc.size()) << damaged;
    // "trailing" is 8 bytes and the declared length includes them, so the failure comes from what
    // follows the member and not from the count.
    QTest::newRow("gzip, text after the last member")
        << QByteArray("gzip") << gzipped + "trailing" << qint64(gzipped.size() + 8) << damaged;
    // Zero padding after the last member, which the gzip tool tolerates, is refused here like any
    // other extra bytes.
    QTest::newRow("gzip, zero bytes after the last member, no length")
        << QByteArray("gzip") << gzipped + QByteArray(4, '\0') << qint64(-1) << damaged;
    // A single byte is too short for a member's header, yet it is reported as damage and not as
    // another member that ends early.
    QTest::newRow("gzip, one byte after the last member")
        << QByteArray("gzip") << twoMembers + "x" << qint64(twoMembers.size() + 1) << damaged;
}

// A body cut short is no reply, whatever coding it names: the bytes counted against the
// Content-Length are the bytes sent, and a compressed body must reach its stream's end.
void TestExchange::contentEncoding()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, wire);
    QFETCH(qint64, declared);
    QFETCH(QString, failure);

    m_peer->setHandler("/coded", [=](QTcpSocket *socket, const RecordedRequest &) {
        QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n";
        head += "Content-Encoding: " + encoding + "\r\n";
        if (declared >= 0)
            head += "Content-Length: " + QByteArray::number(declared) + "\r\n";
        // The whole body goes out in one write before the close. Where more was declared than wire
        // holds, the missing bytes therefore never come.
        socket->write(head + "\r\n" + wire);
        socket->disconnectFromHost();
    });

    LogCapture capture;
    const ExchangeResult result =
        runBlockingExchange(get(m_peer->baseUrl() + QStringLiteral("/coded")));
    QCOMPARE(result.ok, failure.isEmpty());
    // A failed exchange returns no body, even in the rows where the whole of json could be
    // inflated before the fault showed.
    QCOMPARE(result.body, failure.isEmpty() ? QStringLiteral("{\"code\":\"200\"}") : QString());
    QCOMPARE(result.error, failure);
    QCOMPARE(capture.lines(),
             failure.isEmpty() ? QStringList() : QStringList{failureLine(failure)});
    // What the client asks for is what Qt asks for by itself.
    QCOMPARE(m_peer->requests().first().header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

void TestExchange::inflatedBodyCountedWhole_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<int>("windowBits");
    QTest::addColumn<bool>("members");
    QTest::addColumn<int>("pieceSize"); // each of four pieces inflates to this many bytes
    QTest::addColumn<QString>("error");
    // Each piece of 3000 bytes is below the bound of 4096, but the four together make 12000. Four
    // of 1024 make exactly 4096, which is still allowed.
    const QString tooLarge = QStringLiteral("reply body larger than 4096 bytes");
    QTest::newRow("gzip, 4 x 3000")
        << QByteArray("gzip") << 16 + MAX_WBITS << false << 3000 << tooLarge;
    QTest::newRow("deflate, 4 x 3000")
        << QByteArray("deflate") << MAX_WBITS << false << 3000 << tooLarge;
    // Each member is a gzip stream of its own, so the count must run on from one to the next
    // instead of starting again.
    QTest::newRow("gzip, 4 members x 3000")
        << QByteArray("gzip") << 16 + MAX_WBITS << true << 3000 << tooLarge;
    QTest::newRow("gzip, 4 x 1024, at the bound")
        << QByteArray("gzip") << 16 + MAX_WBITS << false << 1024 << QString();
    QTest::newRow("gzip, 4 members x 1024, at the bound")
        << QByteArray("gzip") << 16 + MAX_WBITS << true << 1024 << QString();
}

// A few hundred compressed bytes, sent in pieces that each inflate to well within the bound:
// what counts is the whole inflated body.
void TestExchange::inflatedBodyCountedWhole()
{
    QFETCH(QByteArray, encoding);
    QFETCH(int, windowBits);
    QFETCH(bool, members);
    QFETCH(int, pieceSize);
    QFETCH(QString, error);
    ExchangeLimits limits;
    limits.maxBodyBytes = 4096;
    limits.deadlineMs = 5000;
    setExchangeLimits(limits);

    QList<QByteArray> texts;
    // A different letter for each piece, so that a lost, repeated or misplaced one shows when the
    // body is compared.
    for (const char c : {'a', 'b', 'c', 'd'})
        texts.append(QByteArray(pieceSize, c));
    const QList<QByteArray> pieces = compressedPieces(texts, windowBits, members);
    m_peer->setHandler("/coded", [=](QTcpSocket *socket, const RecordedRequest &) {
        // No Content-Length is sent, so the close ends the body and the bound can act only on what
        // has been inflated.
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: " +
                      encoding + "\r\n\r\n");
        // One piece at a time, each in a read of its own.
        auto *timer = new QTimer(socket);
        // The lambda below holds copies of what it captures and cannot change them, so the
        // position is kept behind a shared pointer.
        auto next = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [=] {
            // The tick after the last piece closes the connection, which ends the body.
            if (*next == pieces.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(pieces.at((*next)++));
        });
        // Four pieces and the close take five ticks, about 150 ms, far inside the deadline of 5000
        // ms.
        timer->start(30);
    });

    LogCapture capture;
    const ExchangeResult result =
        runBlockingExchange(get(m_peer->baseUrl() + QStringLiteral("/coded")));
    QCOMPARE(result.error, error);
    QCOMPARE(result.ok, error.isEmpty());
    QCOMPARE(result.body, error.isEmpty() ? QString::fromLatin1(texts.join()) : QString());
    // The size alone decides: in the failing rows the compressed data itself is whole and
    // undamaged.
    if (!error.isEmpty())
        QCOMPARE(capture.lines(), QStringList{failureLine(error)});
}

void TestExchange::failuresShownInTheCatalogue_data()
{
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("shown"); // with the Chinese catalogue loaded

    QTest::newRow("deadline") << QByteArray("silent")
                              << QStringLiteral("exchange timed out after 300 ms")
                              << QStringLiteral("请求超时（300 ms 内无完整回复）");
    QTest::newRow("too large") << QByteArray("large")
                               << QStringLiteral("reply body larger than 4096 bytes")
                               << QStringLiteral("回复内容超过 4096 bytes");
    // The toolkit's own texts stay as Qt gives them.
    QTest::newRow("refused") << QByteArray("refused") << QStringLiteral("Connection refused")
                             << QStringLiteral("Connection refused");
}

// The client's own failure texts reach the user in the catalogue's words; the log line keeps
// the English text.
void TestExchange::failuresShownInTheCatalogue()
{
    QFETCH(QByteArray, behaviour);
    QFETCH(QString, logged);
    QFETCH(QString, shown);
    ExchangeLimits limits;
    limits.deadlineMs = 300;
    limits.maxBodyBytes = 4096;
    setExchangeLimits(limits);
    // For "silent" the handler does nothing, so the deadline ends the exchange; "large" declares
    // and sends 5000 bytes against a bound of 4096.
    m_peer->setHandler("/x", [behaviour](QTcpSocket *socket, const RecordedRequest &) {
        if (behaviour == "large") {
            socket->write(statusAndHeaders(5000) + QByteArray(5000, ' '));
        }
    });
    QString url = m_peer->baseUrl() + QStringLiteral("/x");
    if (behaviour == "refused") {
        // The probe's destructor closes its port at the end of this block, so nothing listens at
        // url once the exchange starts.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        url = QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort());
    }

    // The same failure is produced twice, first without the catalogue and then with it, so that
    // only the shown text may differ.
    for (const bool withCatalogue : {false, true}) {
        QTranslator catalogue;
        if (withCatalogue) {
            QVERIFY(catalogue.load(QStringLiteral(TALVIK_BUILT_CATALOGUE)));
            QCoreApplication::installTranslator(&catalogue);
        }
        LogCapture capture;
        const ExchangeResult result = runBlockingExchange(get(url));
        // Taken out before the results are looked at, so shownError must have been translated
        // during the exchange and not when it is read.
        QCoreApplication::removeTranslator(&catalogue);
        QVERIFY(!result.ok);
        QCOMPARE(result.error, logged);
        QCOMPARE(result.shownError, withCatalogue ? shown : logged);
        QCOMPARE(capture.lines(), QStringList{failureLine(logged)});
    }
}

// A second exchange that starts inside the wait of a first runs to its end on its own.
void TestExchange::nestedExchangeCompletesFirst()
{
    m_peer->setHandler("/outer", [](QTcpSocket *socket, const RecordedRequest &) {
        // The outer reply comes after 300 ms and the inner exchange starts at 50 ms, so the inner
        // one begins while the outer is still waiting.
        QTimer::singleShot(300, socket, [socket] {
            socket->write(statusAndHeaders(5) + "outer");
            socket->disconnectFromHost();
        });
    });
    m_peer->setResponse("/inner", CannedResponse::json("inner"));

    QStringList order;
    // Capturing by reference holds because the timer fires inside the outer call below, while
    // order is still in scope.
    QTimer::singleShot(50, this, [&] {
        const ExchangeResult inner =
            runBlockingExchange(get(m_peer->baseUrl() + QStringLiteral("/inner")));
        order.append(inner.body);
    });
    const ExchangeResult outer =
        runBlockingExchange(get(m_peer->baseUrl() + QStringLiteral("/outer")));
    order.append(outer.body);
    // Each exchange appends its body as it returns, so the order of the list is the order in which
    // they finished.
    QCOMPARE(order, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
}

void TestExchange::quitDuringWait_data()
{
    QTest::addColumn<bool>("halfBody");
    QTest::newRow("nothing arrived") << false;
    QTest::newRow("half a body arrived") << true;
}

void TestExchange::quitDuringWait()
{
    QFETCH(bool, halfBody);
    m_peer->setHandler("/hang", [halfBody](QTcpSocket *socket, const RecordedRequest &) {
        // The request stays unanswered, so the quit comes before any byte of a reply.
        if (!halfBody)
            return;
        // 13 of the 22 bytes announced arrive before the quit; such a partial body must not be
        // returned.
        socket->write(statusAndHeaders(22) + "{\"code\":\"200\"");
        // The rest comes after the exchange has given up; nothing may still listen for it.
        QTimer::singleShot(400, socket, [socket] {
            socket->write(",\"x\":1}");
            socket->disconnectFromHost();
        });
    });

    LogCapture capture;
    // The quit comes at 200 ms, before the late bytes at 400 ms and long before the default
    // deadline of 30 seconds, so it is what ends the wait.
    QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(0); });
    const ExchangeResult result =
        runBlockingExchange(get(m_peer->baseUrl() + QStringLiteral("/hang")));
    QVERIFY(!result.ok);
    QCOMPARE(result.error, QStringLiteral("exchange interrupted, the application is quitting"));
    QCOMPARE(result.body, QString());
    QCOMPARE(capture.lines(), QStringList{failureLine(result.error)});
    // The interrupted request was sent once and not tried again.
    QCOMPARE(m_peer->requests().size(), 1);

    // Let the late bytes arrive; processEvents still runs after quit().
    QTest::qWait(600);

    // Running the application again lets loops run; a fresh exchange then works normally.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    m_peer->setResponse("/after", CannedResponse::json("{}"));
    // Succeeds only if the interrupted exchange left nothing behind that stops a later one.
    const ExchangeResult after =
        runBlockingExchange(get(m_peer->baseUrl() + QStringLiteral("/after")));
    QVERIFY2(after.ok, qPrintable(after.error));
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
