// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/signin.h"

#include "core/httpexchange.h"
#include "core/md5digest.h"
#include "core/replyparsing.h"
#include "core/secretmemory.h"
#include "core/util.h"

#include <QHash>
#include <QUrl>
#include <QUrlQuery>
#include <utility>

namespace {
// QUrlQuery takes "%" followed by two hex digits as already encoded and leaves "+" alone,
// which a form decoder reads as a space: "a%20b" or "a+b" would arrive as "a b". Escaping
// both first makes every value arrive as typed. A null text would lose its "=".
QString formValue(QString text)
{
    text.replace(QLatin1Char('%'), QStringLiteral("%25"));
    text.replace(QLatin1Char('+'), QStringLiteral("%2B"));
    return text.isNull() ? QStringLiteral("") : text;
}

// How QUrlQuery writes one character of a value that needs no escaping of ours; learnt from
// QUrlQuery itself, one character at a time, and kept.
QByteArray formEncodedChar(char c)
{
    static QHash<char, QByteArray> known;
    auto found = known.constFind(c);
    if (found != known.constEnd())
        return *found;
    QUrlQuery probe;
    probe.addQueryItem(QStringLiteral("x"), QString(QLatin1Char(c)));
    const QByteArray encoded = probe.query(QUrl::FullyEncoded).toUtf8().mid(2);
    known.insert(c, encoded);
    return encoded;
}
} // namespace

namespace {
// The form body, as QUrlQuery::query(QUrl::FullyEncoded) gives it for the three items in
// order. The password's two forms never pass through QUrlQuery, whose copies could not be
// overwritten: they are written straight into a buffer reserved at its full size, so that it
// is never moved, and every other buffer that held them is wiped here.
QByteArray signInBody(QString username, QString password)
{
    QUrlQuery named;
    named.addQueryItem(QStringLiteral("username"), formValue(username));
    const QByteArray head = named.query(QUrl::FullyEncoded).toUtf8();

    QByteArray utf8 = password.toUtf8();
    char digest[32];
    md5HexInto(utf8.constData(), size_t(utf8.size()), digest);
    QByteArray base64 = utf8.toBase64();
    wipe(utf8);

    static const QByteArray digestKey = "&password=";
    static const QByteArray encodedKey = "&rawpassword=";
    QByteArray body;
    body.reserve(head.size() + digestKey.size() + 32 + encodedKey.size() + 3 * base64.size());
    body.append(head).append(digestKey).append(digest, 32).append(encodedKey);
    for (const char c : std::as_const(base64))
        body.append(formEncodedChar(safeEncodedChar(c)));
    wipeBytes(digest, sizeof digest);
    wipe(base64);
    return body;
}
} // namespace

SignInOutcome signInOutcome(QString serverUrl, QString username, QString password)
{
    ExchangeRequest request;
    request.method = ExchangeRequest::Method::Post;
    request.url = serverUrl + QStringLiteral("/apis/core/checkuserpassword");
    request.contentType = QStringLiteral("application/x-www-form-urlencoded");
    request.body = signInBody(username, password);
    request.logPrefix = QStringLiteral("request error: ");
    const ExchangeResult result = runBlockingExchange(request);
    wipe(request.body);
    if (!result.ok)
        return SignInOutcome{QString(), result.shownError, result.error};
    const QPair<QString, QString> reply = signInResultFromReply(result.body);
    return SignInOutcome{reply.first, reply.second, reply.second};
}

QPair<QString, QString> signIn(QString serverUrl, QString username, QString password)
{
    const SignInOutcome outcome = signInOutcome(serverUrl, username, password);
    return qMakePair(outcome.username, outcome.message);
}
