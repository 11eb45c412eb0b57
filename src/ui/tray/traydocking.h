// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QSystemTrayIcon;

// Docks the icon again when a tray host appears after start-up (a panel that starts late).
void keepTrayIconDocked(QSystemTrayIcon *trayIcon);
