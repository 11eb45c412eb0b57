// SPDX-License-Identifier: GPL-3.0-or-later
// What Qt made of a QSystemTrayIcon, read from (and changed in) Qt's private data.
#pragma once

class QSystemTrayIcon;

// Whether Qt made this tray icon a platform item (a StatusNotifierItem of Qt's generic theme,
// or the desktop theme's own) rather than an XEmbed icon. Qt asks the platform theme as the
// icon is constructed, keeps the answer for the icon's life and does not say what it was.
bool qtTrayIconIsItem(QSystemTrayIcon *trayIcon);

// Drops the platform item Qt made for this icon, so that from its next show on it is Qt's
// XEmbed icon, which every XEmbed tray takes. Only for a hidden icon: hiding takes the item
// off the bus first. Nothing to do for an icon that is XEmbed already.
void turnQtTrayIconToXEmbed(QSystemTrayIcon *trayIcon);
