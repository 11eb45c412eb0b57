// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/httpexchange.h"

#include "core/corelog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {
ExchangeLimits currentLimits;

QString durationText(int ms)
{
    if (ms % 1000 == 0)
        return QString::number(ms / 1000) + QStringLiteral(" s");
    return QString::number(ms) + QStringLiteral(" ms");
}

QString sizeText(qint64 bytes)
{
    const qint64 mib = 1024 * 1024;
    if (bytes % mib == 0)
        return QString::number(bytes / mib) + QStringLiteral(" MiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

// The codings the client takes compressed, the same two that Qt itself would inflate: exactly
// "gzip" or "deflate", in any letter case. Any other coding, identity included, is taken as
// sent.
enum class Coding
{
    AsSent,
    Gzip,
    Deflate
};

Coding codingOf(QNetworkReply *reply)
{
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (coding == "gzip")
        return Coding::Gzip;
    if (coding == "deflate")
        return Coding::Deflate;
    return Coding::AsSent;
}

// The Content-Length the bytes on the wire are held to; -1 when none is given.
qint64 promisedLength(QNetworkReply *reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

// How much of the body Qt's HTTP thread may read ahead of the exchange. Without a limit that
// thread reads as fast as the peer sends, and the reply's signals to this thread are merged
// while more are queued: a fast endless body then piles up in Qt's buffers, gigabytes of it,
// before the exchange sees any of it and can count it against the bound.
constexpr qint64 readAheadBytes = 64 * 1024;

// The body as it arrives, kept in pieces of a fixed size: it grows without ever copying what
// it holds into a larger block, so what it holds stays within the bound plus one piece
// however the bytes come (a doubling buffer would briefly hold twice the bound).
class BodyPieces
{
public:
    static constexpr int pieceBytes = 64 * 1024;

    qint64 size() const { return m_size; }

    void append(const char *data, qint64 length)
    {
        while (length > 0) {
            if (m_pieces.empty() || m_pieces.back().size() == pieceBytes) {
                m_pieces.emplace_back();
                m_pieces.back().reserve(pieceBytes);
            }
            QByteArray &last = m_pieces.back();
            const int taken = int(qMin<qint64>(length, pieceBytes - last.size()));
            last.append(data, taken);
            data += taken;
            length -= taken;
            m_size += taken;
        }
    }

    void clear()
    {
        m_pieces.clear();
        m_pieces.shrink_to_fit();
        m_size = 0;
    }

    // The body as text, decoded as UTF-8 up to its first NUL byte. Each piece is released as
    // soon as it is copied, so the bytes are not held twice.
    QString takeText()
    {
        qint64 length = 0;
        for (const QByteArray &piece : m_pieces) {
            const int nul = piece.indexOf('\0');
            if (nul >= 0) {
                length += nul;
                break;
            }
            length += piece.size();
        }
        QByteArray bytes(int(length), Qt::Uninitialized);
        qint64 copied = 0;
        for (QByteArray &piece : m_pieces) {
            const qint64 taken = qMin<qint64>(piece.size(), length - copied);
            memcpy(bytes.data() + copied, piece.constData(), size_t(taken));
            copied += taken;
            piece = QByteArray();
        }
        clear();
        return QString::fromUtf8(bytes);
    }

private:
    std::vector<QByteArray> m_pieces;
    qint64 m_size = 0;
};

// Inflates a gzip or deflate body as it arrives. Qt's own inflation cannot be used: it takes
// a stream that stops before its end (a gzip member without its trailer, deflate without its
// final block) as a whole body, and hides how many compressed bytes came.
class Inflater
{
public:
    enum class State
    {
        Running,
        Ended,  // the stream's end marker (and for gzip its checked trailer) has arrived
        Corrupt // not a stream of the coding named
    };

    explicit Inflater(Coding coding)
        : m_coding(coding)
    {
        // 32 + 15: zlib's own header or gzip's, whichever the stream starts with.
        m_ok = inflateInit2(&m_stream, 32 + MAX_WBITS) == Z_OK;
    }
    ~Inflater()
    {
        if (m_ok)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    State state() const { return m_state; }

    // Appends what `input` inflates to to `out`, keeping `out` within `room` bytes in all; false
    // once it would grow beyond.
    bool feed(const QByteArray &input, BodyPieces &out, qint64 room)
    {
        if (m_state == State::Corrupt)
            return true;
        // zlib takes a stream for gzip by its first two bytes, as here.
        if (m_magic.size() < 2)
            m_magic += input.left(2 - m_magic.size());
        // Until the first byte comes out, the input is kept to start again without zlib's
        // header: some servers send deflate as the bare stream.
        const bool mayRetry = m_coding == Coding::Deflate && !m_triedRaw && m_stream.total_out == 0;
        if (mayRetry)
            m_head += input;
        const int status = inflateInto(input, out, room);
        if (status == Z_DATA_ERROR && mayRetry && m_stream.total_out == 0) {
            m_triedRaw = true;
            inflateEnd(&m_stream);
            m_stream = z_stream();
            m_ok = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
            m_state = State::Running;
            const QByteArray head = m_head;
            m_head.clear();
            return inflateInto(head, out, room) != Z_MEM_ERROR;
        }
        if (m_stream.total_out > 0)
            m_head.clear();
        return status != Z_MEM_ERROR;
    }

private:
    // Z_MEM_ERROR stands for "beyond room" here.
    int inflateInto(const QByteArray &input, BodyPieces &out, qint64 room)
    {
        if (!m_ok) {
            m_state = State::Corrupt;
            return Z_STREAM_ERROR;
        }
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        m_stream.avail_in = uInt(input.size());
        char chunk[16384];
        int status = Z_OK;
        while (m_state != State::Corrupt && m_stream.avail_in > 0) {
            if (m_state == State::Ended) {
                // A gzip body may hold several members, one after the other (RFC 1952), and
                // is their contents in turn; whatever follows a member must be the next one.
                // A zlib stream is one stream: what follows it is left as before.
                if (m_triedRaw || !m_magic.startsWith("\x1f\x8b"))
                    break;
                // zlib waits for a header's second byte before it judges the first: a lone
                // byte that starts no member is damage, not a member cut short.
                if (*m_stream.next_in != 0x1f || inflateReset2(&m_stream, 16 + MAX_WBITS) != Z_OK) {
                    m_state = State::Corrupt;
                    break;
                }
                m_state = State::Running;
            }
            m_stream.next_out = reinterpret_cast<Bytef *>(chunk);
            m_stream.avail_out = sizeof chunk;
            status = inflate(&m_stream, Z_NO_FLUSH);
            const int produced = int(sizeof chunk - m_stream.avail_out);
            if (out.size() + produced > room)
                return Z_MEM_ERROR;
            out.append(chunk, produced);
            if (status == Z_STREAM_END) {
                m_state = State::Ended;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                m_state = State::Corrupt;
            }
        }
        return status;
    }

private:
    Coding m_coding;
    z_stream m_stream{};
    bool m_ok = false;
    bool m_triedRaw = false;
    QByteArray m_magic; // the stream's first two bytes
    QByteArray m_head;
    State m_state = State::Running;
};

// One of the exchange's own failures: in English for the log, whose lines are never
// translated, and in the catalogue's words for the user.
struct FailureText
{
    QString logged;
    QString shown;

    bool isEmpty() const { return logged.isEmpty(); }
};

FailureText failureText(const char *sourceText, const QStringList &values)
{
    FailureText text{QString::fromLatin1(sourceText),
                     QCoreApplication::translate("Main", sourceText)};
    for (const QString &value : values) {
        text.logged = text.logged.arg(value);
        text.shown = text.shown.arg(value);
    }
    return text;
}

// Qt 5 sends a path with repeated slashes merged ("http://host:8077//ipinfo" asks for
// "/ipinfo"); Qt 6 sends it as it is. Peers get what they always got.
QUrl requestUrl(const QString &text)
{
    QUrl url(text, QUrl::TolerantMode);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QString path = url.path(QUrl::FullyEncoded);
    if (path.contains(QLatin1String("//"))) {
        while (path.contains(QLatin1String("//")))
            path.replace(QLatin1String("//"), QLatin1String("/"));
        url.setPath(path, QUrl::TolerantMode);
    }
#endif
    return url;
}

// One exchange from the request to its result. Its public steps run in the order declared;
// while wait() runs the loop, the reply's signals drive read() and the failures that end it
// early.
class Exchange
{
public:
    explicit Exchange(const ExchangeRequest &request);
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    void send();
    void wait();
    ExchangeResult finish();

private:
    void checkAnnouncedLength();
    void read();
    bool takeArrived();
    void fail(const FailureText &reason);
    void abandon();
    FailureText bodyFailure();
    FailureText bodyTooLarge() const;
    FailureText incomplete(qint64 promised) const;

    const ExchangeRequest &m_request;
    const ExchangeLimits m_limits = currentLimits;
    // Made in the order declared and destroyed in reverse: loop, manager, request.
    QEventLoop m_loop;
    QNetworkAccessManager m_manager;
    QNetworkRequest m_networkRequest;
    QNetworkReply *m_reply = nullptr;
    // Set when the exchange itself ends the reply; it then replaces Qt's "Operation canceled".
    FailureText m_ownFailure;
    BodyPieces m_body;      // as sent, or inflated
    qint64 m_wireBytes = 0; // as sent
    std::unique_ptr<Inflater> m_inflater;
    bool m_overLimit = false;
    // A deadline for the whole exchange: a peer that trickles bytes must not hold the
    // caller for ever, which an idle timeout would allow.
    QTimer m_deadline;
};

Exchange::Exchange(const ExchangeRequest &request)
    : m_request(request)
{
    QObject::connect(&m_manager, &QNetworkAccessManager::finished, &m_loop, &QEventLoop::quit);
}

void Exchange::send()
{
    m_networkRequest.setUrl(requestUrl(m_request.url));
    // A redirect arrives as the reply it is, with its own body: Qt 5 follows none by itself,
    // Qt 6 would follow some.
    m_networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                  QNetworkRequest::ManualRedirectPolicy);
    if (!m_request.contentType.isEmpty())
        m_networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, m_request.contentType);
    // The value Qt sends by itself; naming it here makes Qt hand over the body as sent, so that
    // the exchange can count the compressed bytes and see the stream's end.
    m_networkRequest.setRawHeader("Accept-Encoding", "gzip, deflate");

    QNetworkReply *reply = m_request.method == ExchangeRequest::Method::Post
                               ? m_manager.post(m_networkRequest, m_request.body)
                               : m_manager.get(m_networkRequest);
    m_reply = reply;
    // A GET starts at once, a POST only once the event loop runs: the limit reaches Qt's HTTP
    // thread only when set after the start, and it must be there before the reply arrives.
    reply->setReadBufferSize(readAheadBytes);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(readAheadBytes); }, Qt::QueuedConnection);

    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, &m_loop, [this] {
        fail(failureText(QT_TRANSLATE_NOOP("Main", "exchange timed out after %1"),
                         {durationText(m_limits.deadlineMs)}));
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_loop,
                     [this] { checkAnnouncedLength(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &m_loop, [this] { read(); });
}

void Exchange::wait()
{
    if (!m_reply->isFinished()) {
        m_deadline.start(m_limits.deadlineMs);
        m_loop.exec();
        m_deadline.stop();
    }
    if (!m_reply->isFinished())
        abandon();
}

// The application is quitting: the loop gave up before the reply finished. Nothing of the
// reply may be read now, and nothing of it may reach anyone later.
void Exchange::abandon()
{
    // Only our own connections go: Qt's internal ones carry the abort to its HTTP thread.
    QObject::disconnect(&m_manager, nullptr, &m_loop, nullptr);
    QObject::disconnect(m_reply, nullptr, &m_loop, nullptr);
    m_reply->abort();
    // Never shown: nobody is left to show it to.
    m_ownFailure = failureText("exchange interrupted, the application is quitting", {});
}

void Exchange::checkAnnouncedLength()
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > m_limits.maxBodyBytes)
        fail(bodyTooLarge());
}

void Exchange::read()
{
    if (m_overLimit || !m_ownFailure.isEmpty())
        return;
    if (!takeArrived()) {
        m_overLimit = true;
        m_body.clear();
        fail(bodyTooLarge());
    }
}

// Takes the bytes that have arrived; false once the body, as sent or inflated, is over the
// bound.
bool Exchange::takeArrived()
{
    const QByteArray arrived = m_reply->readAll();
    if (arrived.isEmpty())
        return true;
    if (!m_inflater && codingOf(m_reply) != Coding::AsSent)
        m_inflater = std::make_unique<Inflater>(codingOf(m_reply));
    m_wireBytes += arrived.size();
    if (m_wireBytes > m_limits.maxBodyBytes)
        return false;
    if (m_inflater)
        return m_inflater->feed(arrived, m_body, m_limits.maxBodyBytes);
    m_body.append(arrived.constData(), arrived.size());
    return true;
}

void Exchange::fail(const FailureText &reason)
{
    if (m_ownFailure.isEmpty())
        m_ownFailure = reason;
    m_reply->abort();
}

ExchangeResult Exchange::finish()
{
    ExchangeResult result;
    if (m_reply->error() == QNetworkReply::RemoteHostClosedError && m_ownFailure.isEmpty() &&
        promisedLength(m_reply) >= 0 && takeArrived() && m_wireBytes < promisedLength(m_reply)) {
        // Qt's "Connection closed" for a body that stops before its promised end says the same
        // as an incomplete one, and less.
        m_ownFailure = incomplete(promisedLength(m_reply));
    }
    if (m_reply->error() != QNetworkReply::NoError && m_ownFailure.isEmpty()) {
        result.error = m_reply->errorString();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // Qt's text names the address as asked for, as on Qt 5, not as merged for the wire.
        const QUrl asked(m_request.url, QUrl::TolerantMode);
        if (asked != m_networkRequest.url())
            result.error.replace(m_networkRequest.url().toString(), asked.toString());
#endif
        result.shownError = result.error;
    } else if (m_ownFailure.isEmpty()) {
        m_ownFailure = bodyFailure();
        if (m_ownFailure.isEmpty()) {
            result.ok = true;
            result.body = m_body.takeText();
        }
    }
    if (!m_ownFailure.isEmpty()) {
        result.error = m_ownFailure.logged;
        result.shownError = m_ownFailure.shown;
    }

    result.httpStatus = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QObject::disconnect(m_reply, nullptr, nullptr, nullptr);
    delete m_reply;
    m_reply = nullptr;
    return result;
}

// What is wrong with a reply that Qt reports complete; empty when nothing is.
FailureText Exchange::bodyFailure()
{
    const qint64 promised = promisedLength(m_reply);
    if (!takeArrived())
        return bodyTooLarge();
    if (promised >= 0 && promised != m_wireBytes) {
        // A peer that closes before the promised end is not an answer, even when what
        // arrived happens to parse. The bytes counted are the bytes sent, compressed or not.
        return incomplete(promised);
    }
    // Nothing says how long a compressed body is but its own end marker.
    if (m_inflater && m_inflater->state() == Inflater::State::Running)
        return failureText(
            QT_TRANSLATE_NOOP("Main", "reply body incomplete, the compressed data ends early"), {});
    if (m_inflater && m_inflater->state() == Inflater::State::Corrupt)
        return failureText(
            QT_TRANSLATE_NOOP("Main", "reply body unreadable, the compressed data is damaged"), {});
    return {};
}

FailureText Exchange::bodyTooLarge() const
{
    return failureText(QT_TRANSLATE_NOOP("Main", "reply body larger than %1"),
                       {sizeText(m_limits.maxBodyBytes)});
}

FailureText Exchange::incomplete(qint64 promised) const
{
    return failureText(QT_TRANSLATE_NOOP("Main", "reply body incomplete, %1 of %2 bytes"),
                       {QString::number(m_wireBytes), QString::number(promised)});
}

} // namespace

ExchangeLimits exchangeLimits()
{
    return currentLimits;
}

void setExchangeLimits(ExchangeLimits limits)
{
    currentLimits = limits;
}

ExchangeResult runBlockingExchange(ExchangeRequest request)
{
    Exchange exchange(request);
    exchange.send();
    exchange.wait();
    ExchangeResult result = exchange.finish();

    if (!result.ok)
        talvikInfo(lcExchange) << qUtf8Printable(request.logPrefix) << result.error;
    return result;
}
