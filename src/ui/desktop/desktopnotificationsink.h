#pragma once

#include "notificationsink.h"

#include <QIcon>
#include <QString>

class QSystemTrayIcon;

// Shows notifications as messages of the tray icon, with the application icon.
class TrayNotificationSink : public NotificationSink
{
public:
    TrayNotificationSink(QSystemTrayIcon *trayIcon, QIcon icon);

    void showMessage(const QString &title, const QString &text, int msecs) override;

private:
    QSystemTrayIcon *m_trayIcon;
    QIcon m_icon;
};
