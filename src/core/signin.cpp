// SPDX-License-Identifier: GPL-3.0-or-later
#include "signin.h"

#include "httpexchange.h"
#include "replyparsing.h"
#include "util.h"

#include <QUrl>
#include <QUrlQuery>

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
} // namespace

SignInOutcome signInOutcome(QString serverUrl, QString username, QString password)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("username"), formValue(username));
    form.addQueryItem(QStringLiteral("password"), formValue(md5(password)));
    form.addQueryItem(QStringLiteral("rawpassword"), formValue(safeEncode(password)));

    ExchangeRequest request;
    request.method = ExchangeRequest::Method::Post;
    request.url = serverUrl + QStringLiteral("/apis/core/checkuserpassword");
    request.contentType = QStringLiteral("application/x-www-form-urlencoded");
    request.body = form.query(QUrl::FullyEncoded).toUtf8();
    request.logPrefix = QStringLiteral("request error: ");
    const ExchangeResult result = runBlockingExchange(request);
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
