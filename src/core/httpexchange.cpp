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

// Qt inflates a body only when its coding is exactly one of these two; any other coding,
// identity included, arrives as it was sent.
bool inflatedByQt(QNetworkReply *reply)
{
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return coding == "gzip" || coding == "deflate";
}

// The Content-Length of a body that arrives as sent; -1 when there is none to hold it to
// (none given, or a compressed body that Qt has already inflated).
qint64 promisedLength(QNetworkReply *reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid() || inflatedByQt(reply))
        return -1;
    return length.toLongLong();
}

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

ExchangeResult runBlockingExchange(ExchangeRequest request)
{
    const ExchangeLimits limits = currentLimits;

    QEventLoop loop;
    QNetworkAccessManager manager;
    QObject::connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);

    QNetworkRequest networkRequest(QUrl(request.url, QUrl::TolerantMode));
    if (!request.contentType.isEmpty())
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);

    QNetworkReply *reply = request.method == ExchangeRequest::Method::Post
                               ? manager.post(networkRequest, request.body)
                               : manager.get(networkRequest);

    // Set when the exchange itself ends the reply; it then replaces Qt's "Operation canceled".
    FailureText ownFailure;
    QByteArray body;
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
        body += reply->readAll();
        if (body.size() > limits.maxBodyBytes) {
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

    ExchangeResult result;
    if (reply->error() != QNetworkReply::NoError && ownFailure.isEmpty()) {
        result.error = reply->errorString();
        result.shownError = result.error;
    } else if (ownFailure.isEmpty()) {
        body += reply->readAll();
        if (body.size() > limits.maxBodyBytes) {
            ownFailure = bodyTooLarge();
        } else if (const qint64 promised = promisedLength(reply);
                   promised >= 0 && promised != body.size()) {
            // A peer that closes before the promised end is not an answer, even when what
            // arrived happens to parse.
            ownFailure =
                failureText(QT_TRANSLATE_NOOP("Main", "reply body incomplete, %1 of %2 bytes"),
                            {QString::number(body.size()), QString::number(promised)});
        } else {
            result.ok = true;
            result.body = decodeBody(body);
        }
    }
    if (!ownFailure.isEmpty()) {
        result.error = ownFailure.logged;
        result.shownError = ownFailure.shown;
    }

    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    delete reply;

    if (!result.ok)
        qInfo() << qUtf8Printable(request.logPrefix) << result.error;
    return result;
}
