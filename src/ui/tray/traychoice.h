// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QSystemTrayIcon;

// Where the icon is shown: Qt's tray icon, the program's own StatusNotifierItem, or (while
// no tray is there) Qt's icon waiting for an XEmbed tray. Never both.
struct TrayPlan
{
    bool showQtIcon = true;
    bool showOwnItem = false;
};

inline bool operator==(TrayPlan a, TrayPlan b)
{
    return a.showQtIcon == b.showQtIcon && a.showOwnItem == b.showOwnItem;
}

// qtIconIsItem: Qt (or the desktop's platform theme) made its tray icon an item of its own,
// which follows the watcher by itself. dockedByXEmbed: Qt's icon is shown and an XEmbed tray
// manager has it. itemHostPresent: a StatusNotifierWatcher with a registered host is on the
// session bus. xembedPossible: the display is X11, where an XEmbed tray can take Qt's icon;
// elsewhere (Wayland) Qt's XEmbed icon can never be shown and only an item can.
TrayPlan planTray(bool qtIconIsItem, bool dockedByXEmbed, bool itemHostPresent,
                  bool xembedPossible);

// Whether Qt's XEmbed tray icon can be shown on this platform: only on X11.
bool xembedTrayPossible();

// Whether Qt made this tray icon a platform item (a StatusNotifierItem of Qt's generic theme,
// or the desktop theme's own) rather than an XEmbed icon. Qt decides that privately when the
// icon is constructed and does not say so; this reads the decision from Qt's private data.
bool qtTrayIconIsItem(QSystemTrayIcon *trayIcon);
