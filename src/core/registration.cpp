// SPDX-License-Identifier: GPL-3.0-or-later
#include "registration.h"

#include "httpexchange.h"
#include "replyparsing.h"
#include "util.h"

#include <QDebug>
#include <QJsonObject>

// Registers a user name and direct address with the target printer URL by a JSON POST to
// "/ipinfo", or withdraws them by a POST to "/remove". checkCurrentThenSend() chooses between the
// two by whether a user name is given. Both block in runBlockingExchange() and succeed only when
// registrationAccepted() agrees to the reply body.
bool sendIpInfo(QString targetPrinterUrl, QString username, QString directIp)
{
    QJsonObject message;
    message.insert(QStringLiteral("username"), username);
    message.insert(QStringLiteral("direct"), directIp);

    ExchangeRequest request;
    request.method = ExchangeRequest::Method::Post;
    request.url = targetPrinterUrl + QStringLiteral("/ipinfo");
    request.contentType = QStringLiteral("application/json");
    request.body = jsonObjectToJsonStr(message).toUtf8();
    request.logPrefix = QStringLiteral("send ip info request error: ");
    const ExchangeResult result = runBlockingExchange(request);
    // The exchange has already logged the failure after logPrefix.
    if (!result.ok)
        return false;
    qInfo() << "send ip info request succeed, body: " << result.body;
    return registrationAccepted(result.body);
}

// The request has no body or content type; the URL is all it passes on.
bool removeIpInfo(QString targetPrinterUrl)
{
    ExchangeRequest request;
    request.method = ExchangeRequest::Method::Post;
    request.url = targetPrinterUrl + QStringLiteral("/remove");
    request.logPrefix = QStringLiteral("remove ip info request error: ");
    const ExchangeResult result = runBlockingExchange(request);
    if (!result.ok)
        return false;
    qInfo() << "remove ip info request succeed, body: " << result.body;
    return registrationAccepted(result.body);
}

void checkCurrentThenSend(QString targetPrinterUrl, QString username, QString directIp)
{
    // Without a base the request URL would be a bare "/ipinfo" or "/remove".
    if (targetPrinterUrl.isEmpty())
        return;
    if (!username.isEmpty()) {
        // The outcome goes to the log alone; the caller gets no result.
        if (sendIpInfo(targetPrinterUrl, username, directIp))
            qInfo() << "send ip info succeed.";
        else
            qInfo() << "send ip info failed.";
    } else {
        if (removeIpInfo(targetPrinterUrl))
            qInfo() << "remove username succeed.";
        else
            qInfo() << "remove username failed.";
    }
}

QString pickIPFromDirectInfo(QString directInfo)
{
    if (directInfo.isEmpty())
        return QString();
    // An "ip" that is missing or not a string gives an empty text.
    return jsonStrToJsonObject(directInfo).value(QStringLiteral("ip")).toString();
}
