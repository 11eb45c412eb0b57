// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/directprinterinfo.h"

// Renders a device as one line of text, its three fields inserted unescaped, so empty ones show as
// nothing.
DirectPrinterInfo::DirectPrinterInfo() = default;

QString DirectPrinterInfo::toString()
{
    return QStringLiteral("DirectPrinterInfo{brand=") + brand + QStringLiteral(", deviceName=") +
           deviceName + QStringLiteral(", ip=") + ip + QLatin1Char('}');
}
