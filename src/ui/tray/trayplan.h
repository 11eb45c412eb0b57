// SPDX-License-Identifier: GPL-3.0-or-later
// The tray plan: from what is observed of the desktop, which icon the program shows.
#pragma once

class QDebug;

// What the tray class sees of the desktop and of its own icons at one moment.
struct TrayObservations
{
    // The display is X11, where an XEmbed tray can take Qt's XEmbed icon. Elsewhere (Wayland)
    // only an item can be shown.
    bool x11 = false;
    // Qt made its tray icon a platform item (a StatusNotifierItem of Qt's own or of the
    // desktop's platform theme) rather than an XEmbed icon. Qt decides that as the icon is
    // constructed, and the versions differ: Qt 5.15.8 (Debian 12) makes an item only when a
    // watcher with a registered host is on the bus at the first icon of the process; Debian
    // 13's Qt 5.15.15 makes one whenever a watcher is there, host or not, for every new icon.
    bool qtIconIsItem = false;
    // Qt's icon is shown (QSystemTrayIcon::isVisible).
    bool qtIconShown = false;
    // An XEmbed tray manager owns the screen's system tray selection.
    bool xembedTray = false;
    // The first answer about item hosts is in; until then nothing is known of the bus.
    bool hostKnown = false;
    // A StatusNotifierWatcher with a registered host is on the session bus: a panel draws items.
    bool itemHost = false;
    // The watcher took the program's own item.
    bool ownItemRegistered = false;
    // The bus or the watcher refused the program's own item (its name or its registration).
    bool ownItemRefused = false;
};

// Which icons to show. At most one of them is drawn anywhere, except for the moment an XEmbed
// icon hands over to the item: it stays until the watcher has taken the item.
struct TrayPlan
{
    bool showQtIcon = false;
    bool showOwnItem = false;
    // Qt's icon is an item that nothing draws: make it Qt's XEmbed icon for good (the own item
    // takes the hosts from then on), then plan again.
    bool qtIconToXEmbed = false;
};

inline bool operator==(TrayPlan a, TrayPlan b)
{
    return a.showQtIcon == b.showQtIcon && a.showOwnItem == b.showOwnItem &&
           a.qtIconToXEmbed == b.qtIconToXEmbed;
}
inline bool operator!=(TrayPlan a, TrayPlan b)
{
    return !(a == b);
}

// Where an item host draws items, the icon is an item (Qt's, if Qt made one and the host was
// there from the first answer on, otherwise the program's own), whatever the order in which
// trays and hosts came. Without a host, on X11, it is Qt's XEmbed icon, docked in an XEmbed
// tray or waiting for one; off X11 nothing can show until a host comes. Before the bus
// answers, Qt's icon is shown at once, so that an XEmbed tray that is there docks it now.
TrayPlan planTray(TrayObservations observed);

// Qt's icon is its XEmbed icon, shown, and an XEmbed tray is there to take it: where Qt's balloon
// is seen. Qt's item is not, even beside an XEmbed tray: its balloon goes to the notification
// service, which is what did not answer.
bool qtIconDockedByXEmbed(TrayObservations observed);

// For the tray's log lines.
QDebug operator<<(QDebug debug, TrayObservations observed);
QDebug operator<<(QDebug debug, TrayPlan plan);
