// SPDX-License-Identifier: GPL-3.0-or-later
#include "traychoice.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QtWidgets/private/qsystemtrayicon_p.h>

TrayPlan planTray(bool qtIconIsItem, bool dockedByXEmbed, bool itemHostPresent, bool xembedPossible)
{
    TrayPlan plan;
    // Qt's own item and an icon already docked stay where they are: one icon only.
    if (qtIconIsItem || dockedByXEmbed) {
        return plan;
    }
    // Off X11, showing Qt's XEmbed icon only sets Qt looking for an X11 tray that cannot be
    // there (and makes it warn about a signal the platform lacks): nothing is shown until a
    // host comes.
    if (!itemHostPresent) {
        plan.showQtIcon = xembedPossible;
        return plan;
    }
    plan.showQtIcon = false;
    plan.showOwnItem = true;
    return plan;
}

bool xembedTrayPossible()
{
    // Deepin's X11 plugin is Qt's xcb plugin underneath.
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("dxcb");
}

// Qt exports no type information for its private classes, which the undefined-behaviour
// sanitizer's check of this cast would need at link time; the object is the icon's own.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
bool qtTrayIconIsItem(QSystemTrayIcon *trayIcon)
{
    // Qt asks the platform theme for an item as the icon is constructed (the generic theme
    // only when a watcher with a host is there at the first icon of the process) and keeps
    // the answer for the icon's life; without one the icon docks by XEmbed.
    const auto *d = static_cast<const QSystemTrayIconPrivate *>(QObjectPrivate::get(trayIcon));
    return d->qpa_sys != nullptr;
}
