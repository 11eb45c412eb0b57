// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/userinfo.h"

namespace {
// Credentials never reach the log; only whether one is held shows.
QString masked(const QString &secret)
{
    return secret.isEmpty() ? QString() : QStringLiteral("***");
}
} // namespace

UserInfo::UserInfo() = default;

QString UserInfo::toString()
{
    return QStringLiteral("UserInfo{username=") + username + QStringLiteral(", token=") +
           masked(token) + QStringLiteral(", accessToken=") + masked(accessToken) +
           QStringLiteral(", openId=") + openId + QStringLiteral(", email=") + email +
           QLatin1Char('}');
}
