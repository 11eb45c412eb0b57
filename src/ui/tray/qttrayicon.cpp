// SPDX-License-Identifier: GPL-3.0-or-later
// What Qt made of a QSystemTrayIcon, read from (and changed in) Qt's private data.
#include "ui/tray/qttrayicon.h"

#include <QSystemTrayIcon>
#include <QtWidgets/private/qsystemtrayicon_p.h>

namespace {

// Qt exports no type information for its private classes, which the undefined-behaviour
// sanitizer's checks of this cast and member access would need at link time; the object is
// the icon's own.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
QPlatformSystemTrayIcon *&
platformItemOf(QSystemTrayIcon *trayIcon)
{
    return static_cast<QSystemTrayIconPrivate *>(QObjectPrivate::get(trayIcon))->qpa_sys;
}

} // namespace

bool qtTrayIconIsItem(QSystemTrayIcon *trayIcon)
{
    // Qt 5.15 keeps the theme's item in qpa_sys; without one, showing the icon docks it by
    // XEmbed, looking the tray up anew at every show.
    return platformItemOf(trayIcon) != nullptr;
}

// The item's type lives in a platform theme plugin whose type information the sanitizer's check
// of the virtual destructor call may not find.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
void turnQtTrayIconToXEmbed(QSystemTrayIcon *trayIcon)
{
    if (trayIcon->isVisible()) {
        return;
    }
    // Hidden, the item has already left the bus and its signals are disconnected.
    QPlatformSystemTrayIcon *&item = platformItemOf(trayIcon);
    delete item;
    item = nullptr;
}
