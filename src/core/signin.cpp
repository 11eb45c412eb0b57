#include "signin.h"

#include "httpexchange.h"
#include "replyparsing.h"
#include "util.h"

#include <QUrl>
#include <QUrlQuery>

QPair<QString, QString> signIn(QString serverUrl, QString username, QString password)
{
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("username"), username);
    form.addQueryItem(QStringLiteral("password"), md5(password));
    form.addQueryItem(QStringLiteral("rawpassword"), safeEncode(password));
    QString encoded = form.query(QUrl::FullyEncoded);
    // QUrlQuery leaves "+" alone, but a form decoder reads it as a space: "a+b" would sign
    // in as "a b". The encoded form holds no "+" of its own, so every one is a value's.
    encoded.replace(QLatin1Char('+'), QStringLiteral("%2B"));

    ExchangeRequest request;
    request.method = ExchangeRequest::Method::Post;
    request.url = serverUrl + QStringLiteral("/apis/core/checkuserpassword");
    request.contentType = QStringLiteral("application/x-www-form-urlencoded");
    request.body = encoded.toUtf8();
    request.logPrefix = QStringLiteral("request error:");
    const ExchangeResult result = runBlockingExchange(request);
    if (!result.ok)
        return qMakePair(QString(), result.error);
    return signInResultFromReply(result.body);
}
