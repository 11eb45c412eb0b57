// SPDX-License-Identifier: GPL-3.0-or-later
// The tray class: observes the desktop's trays and hosts, and applies the tray plan to Qt's icon
// and to the program's own item.
#include "ui/tray/desktoptray.h"

#include "ui/tray/qttrayicon.h"
#include "ui/tray/rootwindowevents.h"
#include "ui/tray/statusnotifierhostwatch.h"
#include "ui/tray/statusnotifieritem.h"
#include "ui/tray/trayiconmark.h"
#include "ui/tray/traylog.h"
#include "ui/tray/x11display.h"
#include "ui/tray/xembedtraymanager.h"

DesktopTray::DesktopTray(QSystemTrayIcon *trayIcon, QString busAddress, QObject *parent)
    : QObject(parent)
    , m_trayIcon(trayIcon)
    , m_icon(trayIcon->icon())
    , m_markedIcon(markedTrayIcon(m_icon))
    , m_title(trayIcon->toolTip())
    , m_busAddress(busAddress)
    , m_bus(busAddress.isEmpty() ? QDBusConnection::sessionBus()
                                 : QDBusConnection::connectToBus(
                                       busAddress, QStringLiteral("talvik-tray ") + busAddress))
{
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &DesktopTray::activated);
}

// Until this runs m_hostWatch is null, and observe() dereferences it.
void DesktopTray::show()
{
    selectRootWindowStructureEvents();
    // Connected by name, so update() has to stay a slot without arguments.
    connectXEmbedTrayManagerChanged(this, SLOT(update()));
    m_hostWatch = new StatusNotifierHostWatch(m_bus, this);
    // Not too late for the first answer: even without a bus it comes from the event loop.
    connect(m_hostWatch, &StatusNotifierHostWatch::answered, this, &DesktopTray::hostAnswered);
    // Before the bus answers: an XEmbed tray that is there docks Qt's icon now.
    update();
}

TrayObservations DesktopTray::observe() const
{
    TrayObservations observed;
    observed.x11 = displayIsX11();
    observed.qtIconIsItem = qtTrayIconIsItem(m_trayIcon);
    observed.qtIconShown = m_trayIcon->isVisible();
    observed.xembedTray = xembedTrayManagerPresent();
    observed.hostKnown = m_hostWatch->isKnown();
    observed.itemHost = m_hostWatch->hostPresent();
    observed.ownItemRegistered = m_item != nullptr && m_item->isRegistered();
    observed.ownItemRefused = m_item != nullptr && m_item->isRefused();
    return observed;
}

bool DesktopTray::qtIconDockedByXEmbed() const
{
    TrayObservations observed;
    observed.qtIconIsItem = qtTrayIconIsItem(m_trayIcon);
    observed.qtIconShown = m_trayIcon->isVisible();
    observed.xembedTray = xembedTrayManagerPresent();
    return ::qtIconDockedByXEmbed(observed);
}

void DesktopTray::hostAnswered()
{
    // A watcher or host that changed may take the item it refused before.
    if (m_item != nullptr) {
        m_item->forgetRefusal();
    }
    update();
}

void DesktopTray::update()
{
    TrayObservations observed = observe();
    TrayPlan plan = planTray(observed);
    if (plan.qtIconToXEmbed) {
        qCInfo(lcTray) << "Qt's icon is an item nothing draws: it becomes an XEmbed icon;"
                       << observed;
        // Hiding comes first, because a visible icon is left unchanged by the next call. The
        // switch makes the first observations stale, hence the second round.
        m_trayIcon->hide();
        turnQtTrayIconToXEmbed(m_trayIcon);
        observed = observe();
        plan = planTray(observed);
    }
    // m_planned gets the first plan logged even if it equals the default m_lastPlan.
    if (!m_planned || plan != m_lastPlan) {
        qCInfo(lcTray) << "plan:" << plan << "observed:" << observed;
        m_planned = true;
        m_lastPlan = plan;
    }
    apply(plan);

    // Before the first answer itemHost is false only because nobody has replied, so the notice
    // hears nothing yet.
    if (observed.hostKnown) {
        m_notice.update(observed.xembedTray || observed.itemHost);
    }
}

void DesktopTray::apply(TrayPlan plan)
{
    // What goes, goes first: one icon at a time.
    if (!plan.showQtIcon) {
        m_trayIcon->hide();
    }
    // Tests m_item rather than calling item(), which would create an item just to hide it.
    if (m_item != nullptr && !plan.showOwnItem && m_item->isShown()) {
        m_item->hide();
    }
    // Without the isShown() test, each update would register a registered item anew, and the
    // change reported would bring the next update.
    if (plan.showOwnItem && !item()->isShown()) {
        item()->show();
    }
    if (plan.showQtIcon) {
        m_trayIcon->show();
    }
}

StatusNotifierItem *DesktopTray::item()
{
    if (m_item == nullptr) {
        m_item =
            new StatusNotifierItem(m_icon, m_title, m_trayIcon->contextMenu(), m_busAddress, this);
        connect(m_item, &StatusNotifierItem::activated, this, &DesktopTray::activated);
        connect(m_item, &StatusNotifierItem::registrationChanged, this, &DesktopTray::update,
                Qt::QueuedConnection);
        applyRegistration();
    }
    return m_item;
}

void DesktopTray::showRegistration(const RegistrationOutcome &outcome)
{
    m_registration = registrationToolTip(outcome);
    m_registrationShown = true;
    applyRegistration();
}

void DesktopTray::applyRegistration()
{
    if (!m_registrationShown) {
        return;
    }
    // Qt's icon, XEmbed or Qt's own item, has one text and one picture. A picture set again
    // would be sent again to the host, which may redraw the icon for nothing.
    m_trayIcon->setToolTip(singleToolTipText(m_registration));
    const QIcon &shown = m_registration.marked ? m_markedIcon : m_icon;
    if (m_trayIcon->icon().cacheKey() != shown.cacheKey()) {
        m_trayIcon->setIcon(shown);
    }
    if (m_item != nullptr) {
        m_item->setToolTipText(m_registration.text);
        m_item->setAttentionIcon(m_registration.marked ? m_markedIcon : QIcon());
    }
}
