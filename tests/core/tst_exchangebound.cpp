// SPDX-License-Identifier: GPL-3.0-or-later
// What one exchange holds in memory while a peer sends without end, in every framing HTTP
// has: the bound on the body is a bound on the process's memory, not just on what the
// exchange hands back. The peer lives on a thread of its own and pushes as fast as the
// socket takes the bytes; the process's peak resident size is measured around the exchange.
#include "core/httpexchange.h"
#include "support/loopbackhttppeer.h"

#include <QFile>
#include <QTcpSocket>
#include <QtTest>
#include <atomic>
#include <malloc.h>
#include <memory>
#include <zlib.h>

namespace {
constexpr qint64 mib = 1024 * 1024;

// What the exchange may hold beyond the body bound, as the docs state it: Qt's read-ahead,
// the last piece of the body, the inflater's window and buffers (0.2 MiB in all), and room for
// the peer's own write buffer in this process and the allocator's slack on a loaded machine.
constexpr qint64 statedOverhead = 3 * mib;

// The largest receive buffer the kernel gives a socket: what Qt's HTTP thread may read in one
// go of a body that has no length.
qint64 socketReceiveBufferMax()
{
    QFile rmem(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem"));
    if (!rmem.open(QIODevice::ReadOnly))
        return 6 * mib;
    return rmem.readAll().simplified().split(' ').value(2).toLongLong();
}

// Every peer stops after this much; with the body unbounded the client would hold it all.
constexpr qint64 floodCap = 256 * mib;

qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Sets the peak resident size back to the current one (Linux 4.0 on).
bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// The endless gzip body: a header and deflate blocks of 1 MiB of zeros each, every block fully
// flushed so that the same bytes follow for ever.
struct EndlessGzip
{
    QByteArray first;
    QByteArray next;
};

EndlessGzip endlessGzip()
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(int(mib), '\0');
    auto block = [&] {
        QByteArray out(int(mib), Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(zeros.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, Z_FULL_FLUSH);
        out.truncate(out.size() - int(stream.avail_out));
        return out;
    };
    EndlessGzip gzip;
    gzip.first = block();
    block();
    gzip.next = block();
    deflateEnd(&stream);
    return gzip;
}

enum class Framing
{
    ContentLength,
    ChunkedSmall,
    CloseDelimited,
    Gzip
};

// Writes `framing`'s endless body on `socket`, topping up the socket's write buffer whenever
// it runs low, until the client goes or `floodCap` bytes are out. `pushed` counts what went.
void flood(QTcpSocket *socket, Framing framing, const EndlessGzip &gzip,
           std::shared_ptr<std::atomic<qint64>> pushed)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    if (framing == Framing::ContentLength)
        head += "Content-Length: " + QByteArray::number(16 * mib) + "\r\n";
    else if (framing == Framing::ChunkedSmall)
        head += "Transfer-Encoding: chunked\r\n";
    else if (framing == Framing::Gzip)
        head += "Content-Encoding: gzip\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);

    const QByteArray blanks(64 * 1024, ' ');
    const QByteArray smallChunk = "10000\r\n" + blanks + "\r\n";
    auto started = std::make_shared<bool>(false);
    auto topUp = [=] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 256 * 1024 && *pushed < floodCap) {
            QByteArray piece;
            switch (framing) {
            case Framing::ChunkedSmall:
                piece = smallChunk;
                break;
            case Framing::Gzip:
                piece = *started ? gzip.next : gzip.first;
                // Each piece stands for 1 MiB of body.
                *pushed += mib - piece.size();
                break;
            default:
                piece = blanks;
            }
            *started = true;
            socket->write(piece);
            *pushed += piece.size();
        }
        if (*pushed >= floodCap)
            socket->disconnectFromHost();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}
} // namespace

Q_DECLARE_METATYPE(Framing)

class TestExchangeBound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endlessBodyStaysWithinTheBound_data();
    void endlessBodyStaysWithinTheBound();
};

void TestExchangeBound::initTestCase()
{
    if (!resetPeak() || statusField("VmHWM") < 0)
        QSKIP("the kernel does not let a process reset its peak resident size");
    QCOMPARE(exchangeLimits().maxBodyBytes, 16 * mib);
}

void TestExchangeBound::endlessBodyStaysWithinTheBound_data()
{
    QTest::addColumn<Framing>("framing");
    QTest::addColumn<bool>("post");
    QTest::addColumn<QString>("error");
    const QString tooLarge = QStringLiteral("reply body larger than 16 MiB");
    // The length itself is within the bound; the body that comes is exactly that long.
    QTest::newRow("Content-Length of the bound, body of blanks")
        << Framing::ContentLength << false << QString();
    QTest::newRow("chunked, endless 64 KiB chunks") << Framing::ChunkedSmall << false << tooLarge;
    QTest::newRow("chunked, endless 64 KiB chunks, POST")
        << Framing::ChunkedSmall << true << tooLarge;
    QTest::newRow("close-delimited, endless") << Framing::CloseDelimited << false << tooLarge;
    QTest::newRow("close-delimited, endless, POST") << Framing::CloseDelimited << true << tooLarge;
    QTest::newRow("gzip, endless zeros") << Framing::Gzip << false << tooLarge;
}

void TestExchangeBound::endlessBodyStaysWithinTheBound()
{
    QFETCH(Framing, framing);
    QFETCH(bool, post);
    QFETCH(QString, error);
    auto pushed = std::make_shared<std::atomic<qint64>>(0);
    // Made here, so that its buffers are not counted.
    const EndlessGzip gzip = framing == Framing::Gzip ? endlessGzip() : EndlessGzip();
    LoopbackHttpPeerThread peer([=](LoopbackHttpPeer &p) {
        QVERIFY(p.listen());
        p.setHandler("/flood", [=](QTcpSocket *socket, const RecordedRequest &) {
            flood(socket, framing, gzip, pushed);
        });
    });

    ExchangeRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/flood").arg(peer.port());
    request.logPrefix = QStringLiteral("request error:");
    if (post) {
        request.method = ExchangeRequest::Method::Post;
        request.body = "username=alice&password=x";
        request.contentType = QStringLiteral("application/x-www-form-urlencoded");
    }

    malloc_trim(0);
    const qint64 before = statusField("VmRSS");
    QVERIFY(resetPeak());
    ExchangeResult result = runBlockingExchange(request);
    const qint64 peak = statusField("VmHWM");
    const qint64 growth = peak - before;
    qInfo("peer pushed %lld KiB; peak resident size grew by %lld KiB", qint64(*pushed) / 1024,
          growth / 1024);

    QCOMPARE(result.error, error);
    qint64 allowed = 16 * mib + statedOverhead;
    if (framing == Framing::CloseDelimited)
        allowed += socketReceiveBufferMax();
    if (error.isEmpty()) {
        // A reply within the bound is handed back as text, two bytes a character, made from
        // the body's bytes joined; the pieces they were joined from are released, but the
        // allocator may still hold their pages.
        QCOMPARE(result.body.size(), int(16 * mib));
        allowed += 16 * mib + 2 * 16 * mib + 2 * mib;
    }
    result = ExchangeResult();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed blocks in quarantine, where they count as resident.
    Q_UNUSED(allowed);
#else
    QVERIFY2(growth <= allowed, qPrintable(QStringLiteral("grew by %1 KiB, allowed %2 KiB")
                                               .arg(growth / 1024)
                                               .arg(allowed / 1024)));
#endif
}

QTEST_GUILESS_MAIN(TestExchangeBound)
#include "tst_exchangebound.moc"
