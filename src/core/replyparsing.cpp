// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/replyparsing.h"

#include "core/corelog.h"
#include "core/util.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonValue>
#include <climits>
#include <cmath>

// Reads reply bodies as JSON and picks the results out of them. Sign-in and device replies share
// one numeric code check, where 200 means success; the station's confirmation is tested
// separately, as a string. A failed check yields empty values instead of an error.
int replyResultCode(QJsonObject reply)
{
    // Presence alone decides: a "code" that is null or a string still hides a valid "state", and
    // the result is 0.
    const QString key =
        reply.contains(QStringLiteral("code")) ? QStringLiteral("code") : QStringLiteral("state");
    const QJsonValue value = reply.value(key);
    if (!value.isDouble())
        return 0;
    // JSON numbers arrive as doubles; only an exact integer in int range is a code.
    const double number = value.toDouble();
    // The range is checked before the cast, since converting a double that does not fit an int is
    // undefined. 200.0 passes, 200.5 gives 0.
    if (!std::isfinite(number) || number != std::floor(number) || number < double(INT_MIN) ||
        number > double(INT_MAX))
        return 0;
    return static_cast<int>(number);
}

bool registrationAccepted(QString body)
{
    const QJsonValue code = jsonStrToJsonObject(body).value(QStringLiteral("code"));
    return code.isString() && code.toString() == QStringLiteral("200");
}

QPair<QString, QString> signInResultFromReply(QString body)
{
    const QJsonObject reply = jsonStrToJsonObject(body);
    // Read before the code is checked, so that a refused sign-in still carries its message.
    const QString message = reply.value(QStringLiteral("msg")).toString();
    if (replyResultCode(reply) != 200)
        return qMakePair(QString(), message);

    // Without a "data" object the user name is empty even on code 200, just as after a refusal.
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const QString username = data.value(QStringLiteral("username")).toString();
    const QString email = data.value(QStringLiteral("email")).toString();
    talvikInfo(lcSignIn) << "code 200, username: " << username << ", email: " << email;
    return qMakePair(username, message);
}

QList<DirectPrinterInfo> directPrintersFromReply(QString body)
{
    QList<DirectPrinterInfo> printers;
    const QJsonObject reply = jsonStrToJsonObject(body);
    if (replyResultCode(reply) != 200) {
        talvikInfo(lcDevices) << "code is not 200";
        return printers;
    }

    const QJsonArray data = reply.value(QStringLiteral("data")).toArray();
    talvikInfo(lcDevices) << "code 200";
    for (const QJsonValue &element : data) {
        // Elements that are not objects are skipped, while an object lacking some members is still
        // listed, with empty strings for them.
        if (!element.isObject())
            continue;
        const QJsonObject device = element.toObject();
        DirectPrinterInfo info;
        info.brand = device.value(QStringLiteral("brand")).toString();
        info.deviceName = device.value(QStringLiteral("devicename")).toString();
        info.ip = device.value(QStringLiteral("ip")).toString();
        printers.append(info);
        talvikInfo(lcDevices) << "data: " << info.toString();
    }
    return printers;
}
