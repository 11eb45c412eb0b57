// SPDX-License-Identifier: GPL-3.0-or-later
// What Qt made of a QSystemTrayIcon, read from (and changed in) Qt's private data.
#include "qttrayicon.h"

#include <QSystemTrayIcon>
#include <QtWidgets/private/qsystemtrayicon_p.h>

namespace {

// Qt exports no type information for its private classes, which the undefined-behaviour
// sanitizer's check of this cast would need at link time; the object is the icon's own.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
QSystemTrayIconPrivate *
privateOf(QSystemTrayIcon *trayIcon)
{
    return static_cast<QSystemTrayIconPrivate *>(QObjectPrivate::get(trayIcon));
}

} // namespace

bool qtTrayIconIsItem(QSystemTrayIcon *trayIcon)
{
    // Qt 5.15 keeps the theme's item in qpa_sys; without one, showing the icon docks it by
    // XEmbed, looking the tray up anew at every show.
    return privateOf(trayIcon)->qpa_sys != nullptr;
}

void turnQtTrayIconToXEmbed(QSystemTrayIcon *trayIcon)
{
    if (trayIcon->isVisible()) {
        return;
    }
    QSystemTrayIconPrivate *d = privateOf(trayIcon);
    // Hidden, the item has already left the bus and its signals are disconnected.
    delete d->qpa_sys;
    d->qpa_sys = nullptr;
}
