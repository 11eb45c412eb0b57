// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ipinfo.h"

// Renders both fields as one line of text, inserted as they stand.
IpInfo::IpInfo() = default;

QString IpInfo::toString()
{
    return QStringLiteral("IpInfo{username=") + username + QStringLiteral(", direct=") + direct +
           QLatin1Char('}');
}
