// SPDX-License-Identifier: GPL-3.0-or-later
// The direct info text kept in the settings file: anyone who can edit the file controls it.
#include "core/registration.h"
#include "core/util.h"
#include "quietlog.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString directInfo = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    const QString ip = pickIPFromDirectInfo(directInfo);
    const QJsonObject object = jsonStrToJsonObject(directInfo);

    // The direct-printer dialog writes a chosen device back as compact text with these three
    // members; whatever their values, the address must come back unchanged.
    QJsonObject device;
    device.insert(QStringLiteral("brand"), object.value(QStringLiteral("brand")).toString());
    device.insert(QStringLiteral("deviceName"),
                  object.value(QStringLiteral("deviceName")).toString());
    device.insert(QStringLiteral("ip"), ip);
    if (pickIPFromDirectInfo(jsonObjectToJsonStr(device)) != ip)
        abort();
    return 0;
}
