// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/loopbackhttppeer.h"
#include "support/testdata.h"
#include "support/testtime.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <sys/socket.h>
#include <zlib.h>

// Ways a peer can misbehave, installed on a LoopbackHttpPeer path. Each is built so that only
// the client's own guard stands between it and a success: the bodies are valid success
// replies, cut short, stretched, oversized or disguised.

inline QByteArray replyHeaders(const QByteArray &status, qint64 contentLength,
                               const QByteArray &contentEncoding = QByteArray())
{
    QByteArray out = "HTTP/1.0 " + status + "\r\nContent-Type: application/json\r\n";
    if (!contentEncoding.isEmpty())
        out += "Content-Encoding: " + contentEncoding + "\r\n";
    if (contentLength >= 0)
        out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    return out + "\r\n";
}

// A reset, not a polite close: the kernel sends RST when the socket closes with linger 0.
inline void resetConnection(QTcpSocket *socket)
{
    socket->flush();
    const linger hard{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket->abort();
}

// Streams `total` bytes of body: the success body, then blanks (still valid JSON), so only
// the size bound stands between the client and a success.
inline void streamBody(QTcpSocket *socket, const QByteArray &start, qint64 total)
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

// `data` compressed as HTTP's gzip (windowBits 16 + 15) or deflate (zlib's format, 15);
// `finish` false leaves the stream flushed but without its final block.
inline QByteArray compressed(const QByteArray &data, int windowBits, bool finish = true)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// Sends `wire` with the coding and the Content-Length given (-1: none), then closes.
inline void installCoded(LoopbackHttpPeer &peer, const QByteArray &path, const QByteArray &coding,
                         const QByteArray &wire, qint64 contentLength)
{
    peer.setHandler(path, [=](QTcpSocket *socket, const RecordedRequest &) {
        socket->write(replyHeaders("200 OK", contentLength, coding) + wire);
        socket->disconnectFromHost();
    });
}

// The behaviours that need only plain HTTP.
inline QList<QByteArray> httpBehaviours()
{
    return {"refused",
            "reset-mid-body",
            "closed-mid-body",
            "identity-reset-mid-body",
            "identity-closed-mid-body",
            "never-answers",
            "drip",
            "100MiB",
            "100MiB-no-length",
            "overlong-utf8",
            "invalid-utf8",
            "nul-in-body",
            "gzip-10-bytes-short",
            "deflate-10-bytes-short",
            "gzip-no-trailer",
            "gzip-no-trailer-no-length",
            "deflate-no-final-block",
            "deflate-no-final-block-no-length"};
}

// Installs `name` on the peer's `path`; false when nothing is to listen at all (the connection
// is refused). `stillSending` (which must outlive the peer) tells whether a drip was still
// going when the client gave up. What the client must log for each is for the tests to say.
inline bool installBehaviour(LoopbackHttpPeer &peer, const QByteArray &path, const QByteArray &name,
                             const QByteArray &successBody, bool *stillSending)
{
    if (name == "refused")
        return false;
    if (name.endsWith("reset-mid-body") || name.endsWith("closed-mid-body")) {
        // A complete success body, but the peer promised more and then hangs up: the client
        // must not take what it has. Naming the identity coding changes nothing of that.
        const bool reset = name.endsWith("reset-mid-body");
        const QByteArray encoding = name.startsWith("identity-") ? "identity" : "";
        peer.setHandler(
            path, [successBody, reset, encoding](QTcpSocket *socket, const RecordedRequest &) {
                const QByteArray half = successBody + "    ";
                socket->write(replyHeaders("200 OK", half.size() + 100, encoding) + half);
                QTimer::singleShot(100, socket, [socket, reset] {
                    if (reset)
                        resetConnection(socket);
                    else
                        socket->disconnectFromHost();
                });
            });
    } else if (name.startsWith("gzip-") || name.startsWith("deflate-")) {
        // A whole success body compressed, but fewer compressed bytes than promised, or a
        // stream that stops before its end marker while all of the body inflates.
        const bool gzip = name.startsWith("gzip-");
        const bool cutEnd = name.contains("no-trailer") || name.contains("no-final-block");
        QByteArray wire = compressed(successBody, gzip ? 16 + MAX_WBITS : MAX_WBITS, !cutEnd);
        if (gzip && cutEnd)
            wire.chop(8);
        qint64 length = wire.size();
        if (name.endsWith("10-bytes-short"))
            length += 10;
        else if (name.endsWith("no-length"))
            length = -1;
        installCoded(peer, path, gzip ? "gzip" : "deflate", wire, length);
    } else if (name == "never-answers") {
        peer.setHandler(path, [](QTcpSocket *, const RecordedRequest &) {});
    } else if (name == "drip") {
        // One byte every 50 ms of a valid success body padded with blanks: never idle, but
        // far longer than the deadline allows.
        peer.setHandler(path,
                        [successBody, stillSending](QTcpSocket *socket, const RecordedRequest &) {
                            const QByteArray body = successBody + QByteArray(200, ' ');
                            socket->write(replyHeaders("200 OK", body.size()));
                            auto *timer = new QTimer(socket);
                            auto sent = std::make_shared<int>(0);
                            *stillSending = true;
                            QObject::connect(timer, &QTimer::timeout, socket, [=] {
                                socket->write(body.mid(*sent, 1));
                                if (++*sent == body.size()) {
                                    *stillSending = false;
                                    timer->stop();
                                    socket->disconnectFromHost();
                                }
                            });
                            timer->start(50);
                        });
    } else if (name.startsWith("100MiB")) {
        const bool withLength = name == "100MiB";
        peer.setHandler(path,
                        [successBody, withLength](QTcpSocket *socket, const RecordedRequest &) {
                            const qint64 total = qint64(100) * 1024 * 1024;
                            socket->write(replyHeaders("200 OK", withLength ? total : -1));
                            streamBody(socket, successBody, total);
                        });
    } else if (name == "overlong-utf8") {
        // "code" with its "o" as the overlong pair C1 AF: a decoder that accepts overlong
        // forms would find the success key.
        QByteArray body = successBody;
        body.replace("\"code\"", "\"c\xC1\xAF"
                                 "de\"");
        peer.setResponse(path, CannedResponse::json(body));
    } else if (name == "invalid-utf8") {
        peer.setResponse(path, CannedResponse::json("\xFF\xFE\xFD" + successBody));
    } else if (name == "nul-in-body") {
        // Decoding stops at the NUL: what remains is no JSON.
        QByteArray body = successBody;
        body.insert(4, '\0');
        peer.setResponse(path, CannedResponse::json(body));
    } else if (name == "redirect") {
        // The redirect's target would say yes; the client must not go there.
        CannedResponse redirect;
        redirect.status = 302;
        redirect.reason = "Found";
        redirect.headers.append(
            qMakePair(QByteArray("Location"), peer.baseUrl().toUtf8() + "/elsewhere"));
        redirect.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/html")));
        redirect.body = readTestData(QStringLiteral("replies/redirect.html"));
        peer.setResponse(path, redirect);
        peer.setResponse("/elsewhere", CannedResponse::json(successBody));
    } else if (name.startsWith("status-")) {
        // An error status with a body that would otherwise be a success.
        peer.setResponse(path, CannedResponse::json(successBody, name.mid(7).toInt()));
    }
    return true;
}

// A TLS peer with a certificate nobody vouches for.
class SelfSignedTlsPeer : public QTcpServer
{
public:
    // Makes a fresh key and certificate for 127.0.0.1 in the directory.
    bool createCertificate(const QTemporaryDir &dir)
    {
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        if (!QFile::exists(certPath)) {
            QProcess openssl;
            openssl.start(
                QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 keyPath, QStringLiteral("-out"), certPath, QStringLiteral("-days"),
                 QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
            if (!openssl.waitForFinished(TestTime::scaled(60000)) || openssl.exitCode() != 0)
                return false;
        }
        QFile certFile(certPath);
        QFile keyFile(keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return false;
        certificate = QSslCertificate(&certFile, QSsl::Pem);
        key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
        return !certificate.isNull() && !key.isNull();
    }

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

private:
    QSslCertificate certificate;
    QSslKey key;
};
