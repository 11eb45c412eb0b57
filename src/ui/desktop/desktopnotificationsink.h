// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notificationroute.h"
#include "notificationsink.h"

#include <QDBusConnection>
#include <QIcon>
#include <QString>

class QSystemTrayIcon;

// Shows notifications with the application icon, the way this desktop shows them.
//
// Where the tray icon is a StatusNotifierItem, Qt's own call to the desktop's notification
// service carries no icon at all (KDE's platform theme passes only the icon's theme name), so
// the call is made here instead: the icon's theme name when it is installed, and always its
// picture as image data. On an XEmbed tray Qt draws its own balloon, which shows the icon.
class DesktopNotificationSink : public NotificationSink
{
public:
    DesktopNotificationSink(QSystemTrayIcon *trayIcon, QIcon icon, NotificationRoute route,
                            QDBusConnection bus = QDBusConnection::sessionBus());

    void showMessage(const QString &title, const QString &text, int msecs) override;

    // The side of the picture sent as image data, in pixels.
    static int imageSize();

private:
    QSystemTrayIcon *m_trayIcon;
    QIcon m_icon;
    NotificationRoute m_route;
    QDBusConnection m_bus;
};
