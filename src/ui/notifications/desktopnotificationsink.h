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
// Each message goes to the desktop's notification service whenever one answers, whatever the
// tray: with the icon's theme name when it is installed, and always its picture as image data
// (Qt's own call carries no picture, and KDE's platform theme only the name). Only when there
// is no bus, or the service's answer is an error, does Qt's balloon at the tray icon show it.
// Nothing waits for the answer.
class DesktopNotificationSink : public NotificationSink
{
public:
    DesktopNotificationSink(QSystemTrayIcon *trayIcon, QIcon icon,
                            QDBusConnection bus = QDBusConnection::sessionBus());

    void showMessage(const QString &title, const QString &text, int msecs) override;

    // The side of the picture sent as image data, in pixels.
    static int imageSize();

private:
    QSystemTrayIcon *m_trayIcon;
    QIcon m_icon;
    QDBusConnection m_bus;
};
