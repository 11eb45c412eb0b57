// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/process/dtkconfigbackend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QString>
#include <QStringList>

bool configManagerOnBus(const QDBusConnection &bus)
{
    QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return false;
    const QString manager = QStringLiteral("org.desktopspec.ConfigManager");
    if (daemon->isServiceRegistered(manager).value())
        return true;
    const QDBusReply<QStringList> activatable =
        daemon->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(manager);
}

void chooseDtkConfigBackend()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (qEnvironmentVariableIsSet("DSG_DCONFIG_BACKEND_TYPE"))
        return;
    if (!configManagerOnBus(QDBusConnection::systemBus()))
        qputenv("DSG_DCONFIG_BACKEND_TYPE", QByteArrayLiteral("FileBackend"));
#endif
}
