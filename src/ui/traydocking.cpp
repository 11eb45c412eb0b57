/*
 * Leaves the tray icon passed in as it is.
 */
#include "traydocking.h"

void keepTrayIconDocked(QSystemTrayIcon *trayIcon)
{
    Q_UNUSED(trayIcon)
}
