// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The devices that the canned quota-service replies in tests/data/replies list, in the text form
// of DirectPrinterInfo, and the log line the query writes for each.
namespace CannedDevices {
inline const QString kyocera =
    QStringLiteral("DirectPrinterInfo{brand=Kyocera, deviceName=Floor 2 east, ip=10.0.2.15}");
inline const QString ricoh =
    QStringLiteral("DirectPrinterInfo{brand=Ricoh, deviceName=Lobby, ip=10.0.0.7}");
inline const QString hp = QStringLiteral("DirectPrinterInfo{brand=HP, deviceName=Lab, ip=}");
inline const QString canon =
    QStringLiteral("DirectPrinterInfo{brand=Canon, deviceName=Hall, ip=10.1.1.1}");
inline const QString epson =
    QStringLiteral("DirectPrinterInfo{brand=Epson, deviceName=Attic, ip=10.9.9.9}");

inline QString dataLine(const QString &record)
{
    return QStringLiteral("data:  \"") + record + QLatin1Char('"');
}
} // namespace CannedDevices
