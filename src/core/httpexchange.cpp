// SPDX-License-Identifier: GPL-3.0-or-later
#include "httpexchange.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>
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

    // Appends what `input` inflates to to `out`, keeping `out` within `room` bytes; false
    // once it would grow beyond.
    bool feed(const QByteArray &input, QByteArray &out, qint64 room)
    {
        if (m_state != State::Running)
            return true;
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
    int inflateInto(const QByteArray &input, QByteArray &out, qint64 room)
    {
        if (!m_ok) {
            m_state = State::Corrupt;
            return Z_STREAM_ERROR;
        }
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        m_stream.avail_in = uInt(input.size());
        char chunk[16384];
        int status = Z_OK;
        while (m_state == State::Running && m_stream.avail_in > 0) {
            m_stream.next_out = reinterpret_cast<Bytef *>(chunk);
            m_stream.avail_out = sizeof chunk;
            status = inflate(&m_stream, Z_NO_FLUSH);
            const int produced = int(sizeof chunk - m_stream.avail_out);
            if (out.size() + produced > room)
                return Z_MEM_ERROR;
            out.append(chunk, produced);
            if (status == Z_STREAM_END)
                m_state = State::Ended;
            else if (status != Z_OK && status != Z_BUF_ERROR)
                m_state = State::Corrupt;
        }
        return status;
    }

private:
    Coding m_coding;
    z_stream m_stream{};
    bool m_ok = false;
    bool m_triedRaw = false;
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

QString decodeBody(QByteArray bytes)
{
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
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

namespace {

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

} // namespace

ExchangeResult runBlockingExchange(ExchangeRequest request)
{
    const ExchangeLimits limits = currentLimits;

    QEventLoop loop;
    QNetworkAccessManager manager;
    QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);

    QNetworkRequest networkRequest(requestUrl(request.url));
    // A redirect arrives as the reply it is, with its own body: Qt 5 follows none by itself,
    // Qt 6 would follow some.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    if (!request.contentType.isEmpty())
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    // The value Qt sends by itself; naming it here makes Qt hand over the body as sent, so that
    // the exchange can count the compressed bytes and see the stream's end.
    networkRequest.setRawHeader("Accept-Encoding", "gzip, deflate");

    QNetworkReply *reply = request.method == ExchangeRequest::Method::Post
                               ? manager.post(networkRequest, request.body)
                               : manager.get(networkRequest);

    // Set when the exchange itself ends the reply; it then replaces Qt's "Operation canceled".
    FailureText ownFailure;
    QByteArray body;      // as sent, or inflated
    qint64 wireBytes = 0; // as sent
    std::unique_ptr<Inflater> inflater;
    bool overLimit = false;
    auto failWith = [&](const FailureText &reason) {
        if (ownFailure.isEmpty())
            ownFailure = reason;
        reply->abort();
    };
    auto bodyTooLarge = [&] {
        return failureText(QT_TRANSLATE_NOOP("Main", "reply body larger than %1"),
                           {sizeText(limits.maxBodyBytes)});
    };
    // Takes the bytes that have arrived; false once the body, as sent or inflated, is over
    // the bound.
    auto takeArrived = [&] {
        const QByteArray arrived = reply->readAll();
        if (arrived.isEmpty())
            return true;
        if (!inflater && codingOf(reply) != Coding::AsSent)
            inflater = std::make_unique<Inflater>(codingOf(reply));
        wireBytes += arrived.size();
        if (wireBytes > limits.maxBodyBytes)
            return false;
        if (inflater)
            return inflater->feed(arrived, body, limits.maxBodyBytes);
        body += arrived;
        return true;
    };

    // A deadline for the whole exchange: a peer that trickles bytes must not hold the
    // caller for ever, which an idle timeout would allow.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        failWith(failureText(QT_TRANSLATE_NOOP("Main", "exchange timed out after %1"),
                             {durationText(limits.deadlineMs)}));
    });

    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.maxBodyBytes)
            failWith(bodyTooLarge());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (overLimit || !ownFailure.isEmpty())
            return;
        if (!takeArrived()) {
            overLimit = true;
            body.clear();
            failWith(bodyTooLarge());
        }
    });

    if (!reply->isFinished()) {
        deadline.start(limits.deadlineMs);
        loop.exec();
        deadline.stop();
    }

    if (!reply->isFinished()) {
        // The application is quitting: the loop gave up before the reply finished. Nothing
        // of the reply may be read now, and nothing of it may reach anyone later.
        // Only our own connections go: Qt's internal ones carry the abort to its HTTP thread.
        QObject::disconnect(&manager, nullptr, &loop, nullptr);
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
        // Never shown: nobody is left to show it to.
        ownFailure = failureText("exchange interrupted, the application is quitting", {});
    }

    auto incomplete = [&](qint64 promised) {
        return failureText(QT_TRANSLATE_NOOP("Main", "reply body incomplete, %1 of %2 bytes"),
                           {QString::number(wireBytes), QString::number(promised)});
    };

    ExchangeResult result;
    if (reply->error() == QNetworkReply::RemoteHostClosedError && ownFailure.isEmpty() &&
        promisedLength(reply) >= 0 && takeArrived() && wireBytes < promisedLength(reply)) {
        // Qt's "Connection closed" for a body that stops before its promised end says the same
        // as an incomplete one, and less.
        ownFailure = incomplete(promisedLength(reply));
    }
    if (reply->error() != QNetworkReply::NoError && ownFailure.isEmpty()) {
        result.error = reply->errorString();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        // Qt's text names the address as asked for, as on Qt 5, not as merged for the wire.
        const QUrl asked(request.url, QUrl::TolerantMode);
        if (asked != networkRequest.url())
            result.error.replace(networkRequest.url().toString(), asked.toString());
#endif
        result.shownError = result.error;
    } else if (ownFailure.isEmpty()) {
        const qint64 promised = promisedLength(reply);
        if (!takeArrived()) {
            ownFailure = bodyTooLarge();
        } else if (promised >= 0 && promised != wireBytes) {
            // A peer that closes before the promised end is not an answer, even when what
            // arrived happens to parse. The bytes counted are the bytes sent, compressed or not.
            ownFailure = incomplete(promised);
        } else if (inflater && inflater->state() == Inflater::State::Running) {
            // Nothing says how long a compressed body is but its own end marker.
            ownFailure = failureText(
                QT_TRANSLATE_NOOP("Main", "reply body incomplete, the compressed data ends early"),
                {});
        } else if (inflater && inflater->state() == Inflater::State::Corrupt) {
            ownFailure = failureText(
                QT_TRANSLATE_NOOP("Main", "reply body unreadable, the compressed data is damaged"),
                {});
        } else {
            result.ok = true;
            result.body = decodeBody(body);
        }
    }
    if (!ownFailure.isEmpty()) {
        result.error = ownFailure.logged;
        result.shownError = ownFailure.shown;
    }

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    delete reply;

    if (!result.ok)
        qInfo() << qUtf8Printable(request.logPrefix) << result.error;
    return result;
}
