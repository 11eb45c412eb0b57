// SPDX-License-Identifier: GPL-3.0-or-later
// The tray plan: from what is observed of the desktop, which icon the program shows.
#include "ui/tray/trayplan.h"

#include <QDebug>

TrayPlan planTray(TrayObservations observed)
{
    TrayPlan plan;
    if (!observed.hostKnown) {
        // Qt's item registers itself; Qt's XEmbed icon docks in a tray that is there. Off X11
        // Qt's XEmbed icon can never show and showing it only sets Qt looking for a tray.
        plan.showQtIcon = observed.qtIconIsItem || observed.x11;
        return plan;
    }
    const bool hostTakesItems = observed.itemHost && !observed.ownItemRefused;
    if (observed.qtIconIsItem) {
        // Qt's item is drawn only where a host is. Without one (Debian 13's Qt makes an item
        // for a watcher that has no host) it becomes Qt's XEmbed icon, for any tray to take.
        if (observed.itemHost) {
            plan.showQtIcon = true;
        } else {
            plan.qtIconToXEmbed = true;
        }
        return plan;
    }
    if (hostTakesItems) {
        plan.showOwnItem = true;
        // An icon already docked stays until the watcher has the item, so that one icon is
        // there all the time; one not docked is not shown for that moment.
        const bool docked = observed.qtIconShown && observed.xembedTray;
        plan.showQtIcon = docked && !observed.ownItemRegistered;
        return plan;
    }
    plan.showQtIcon = observed.x11;
    return plan;
}

bool qtIconDockedByXEmbed(TrayObservations observed)
{
    return observed.qtIconShown && !observed.qtIconIsItem && observed.xembedTray;
}

QDebug operator<<(QDebug debug, TrayObservations observed)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "x11=" << observed.x11 << " qtIconIsItem=" << observed.qtIconIsItem
                    << " qtIconShown=" << observed.qtIconShown
                    << " xembedTray=" << observed.xembedTray << " hostKnown=" << observed.hostKnown
                    << " itemHost=" << observed.itemHost
                    << " ownItemRegistered=" << observed.ownItemRegistered
                    << " ownItemRefused=" << observed.ownItemRefused;
    return debug;
}

QDebug operator<<(QDebug debug, TrayPlan plan)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "showQtIcon=" << plan.showQtIcon << " showOwnItem=" << plan.showOwnItem
                    << " qtIconToXEmbed=" << plan.qtIconToXEmbed;
    return debug;
}
