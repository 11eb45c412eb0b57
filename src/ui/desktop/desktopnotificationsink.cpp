#include "desktopnotificationsink.h"

#include <QSystemTrayIcon>

TrayNotificationSink::TrayNotificationSink(QSystemTrayIcon *trayIcon, QIcon icon)
    : m_trayIcon(trayIcon)
    , m_icon(icon)
{
}

void TrayNotificationSink::showMessage(const QString &title, const QString &text, int msecs)
{
    m_trayIcon->showMessage(title, text, m_icon, msecs);
}
