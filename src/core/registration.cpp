// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/registration.h"

#include "core/corelog.h"
#include "core/httpexchange.h"
#include "core/replyparsing.h"
#include "core/util.h"

#include <QDebug>
#include <QJsonObject>

namespace {

using Result = RegistrationOutcome::Result;

// A station that answered at all (a reply, or an HTTP error status) was reached: only its
// confirmation was missing.
Result stationResult(const ExchangeResult &exchange)
{
    // The exchange succeeding is not enough: a body whose "code" is the number 200 instead of the
    // string still counts as Refused.
    if (exchange.ok)
        return registrationAccepted(exchange.body) ? Result::Accepted : Result::Refused;
    // A failed exchange with status 404 is Refused; one with any status below 400, 302 included,
    // counts as unreachable.
    return exchange.httpStatus >= 400 ? Result::Refused : Result::StationUnreachable;
}

Result postIpInfo(QString targetPrinterUrl, QString username, QString directIp)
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
    // Success here means only that the exchange went through; the body logged may still be judged
    // a refusal below.
    if (result.ok)
        talvikInfo(lcRegistration) << "send ip info request succeed, body: " << result.body;
    return stationResult(result);
}

Result postRemove(QString targetPrinterUrl)
{
    // Unlike the registration, this sets no body and names no user.
    ExchangeRequest request;
    request.method = ExchangeRequest::Method::Post;
    request.url = targetPrinterUrl + QStringLiteral("/remove");
    request.logPrefix = QStringLiteral("remove ip info request error: ");
    const ExchangeResult result = runBlockingExchange(request);
    if (result.ok)
        talvikInfo(lcRegistration) << "remove ip info request succeed, body: " << result.body;
    return stationResult(result);
}

} // namespace

// Folds the outcome to yes or no: a refusal and an unreachable station both give false.
bool sendIpInfo(QString targetPrinterUrl, QString username, QString directIp)
{
    return postIpInfo(targetPrinterUrl, username, directIp) == Result::Accepted;
}

bool removeIpInfo(QString targetPrinterUrl)
{
    return postRemove(targetPrinterUrl) == Result::Accepted;
}

RegistrationOutcome checkCurrentThenSend(QString targetPrinterUrl, QString username,
                                         QString directIp)
{
    // The result starts as NoStationChosen, which is what the early return for an empty URL
    // reports. The time is taken before the blocking exchange, so a slow station does not shift
    // it.
    RegistrationOutcome outcome;
    outcome.station = targetPrinterUrl;
    outcome.user = username;
    outcome.attemptedAt = QDateTime::currentDateTime();
    if (targetPrinterUrl.isEmpty())
        return outcome;
    // An empty user name selects the withdrawal, and directIp then goes unused.
    if (!username.isEmpty()) {
        outcome.result = postIpInfo(targetPrinterUrl, username, directIp);
        if (outcome.result == Result::Accepted)
            talvikInfo(lcRegistration) << "send ip info succeed.";
        else
            talvikInfo(lcRegistration) << "send ip info failed.";
    } else {
        outcome.result = postRemove(targetPrinterUrl);
        if (outcome.result == Result::Accepted)
            talvikInfo(lcRegistration) << "remove username succeed.";
        else
            talvikInfo(lcRegistration) << "remove username failed.";
    }
    return outcome;
}

QString pickIPFromDirectInfo(QString directInfo)
{
    if (directInfo.isEmpty())
        return QString();
    // A missing "ip", or one that is not a JSON string, comes back as an empty string.
    return jsonStrToJsonObject(directInfo).value(QStringLiteral("ip")).toString();
}
