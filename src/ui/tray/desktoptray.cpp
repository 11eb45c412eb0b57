// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktoptray.h"

#include "statusnotifierhostwatch.h"
#include "statusnotifieritem.h"
#include "xembedtraymanager.h"

#include <QDebug>
#include <QMenu>

DesktopTray::DesktopTray(QSystemTrayIcon *trayIcon, QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_trayIcon(trayIcon)
    , m_bus(bus)
{
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &DesktopTray::activated);
}

void DesktopTray::show()
{
    m_qtIconIsItem = qtTrayIconIsItem(m_trayIcon);
    m_xembedPossible = xembedTrayPossible();
    // Shown at once, before the bus answers: an XEmbed tray that is there docks it now.
    if (m_qtIconIsItem || m_xembedPossible) {
        m_trayIcon->show();
    }
    m_xembedTray = xembedTrayManagerPresent();
    connectXEmbedTrayManagerChanged(this, SLOT(xembedTrayChanged()));
    m_hostWatch = new StatusNotifierHostWatch(m_bus, this);
    connect(m_hostWatch, &StatusNotifierHostWatch::answered, this, &DesktopTray::hostAnswered);
}

void DesktopTray::xembedTrayChanged()
{
    m_xembedTray = xembedTrayManagerPresent();
    update();
}

void DesktopTray::hostAnswered(bool present)
{
    m_hostPresent = present;
    update();
}

void DesktopTray::update()
{
    if (!m_hostWatch->isKnown()) {
        return;
    }
    const bool docked = m_trayIcon->isVisible() && m_xembedTray;
    const TrayPlan plan = planTray(m_qtIconIsItem, docked, m_hostPresent, m_xembedPossible);
    if (!plan.showQtIcon) {
        m_trayIcon->hide();
    }
    if (m_item != nullptr && !plan.showOwnItem) {
        m_item->hide();
    }
    if (plan.showOwnItem) {
        item()->show();
    }
    if (plan.showQtIcon) {
        m_trayIcon->show();
    }

    // Said once at start-up, and once more when a tray then starts.
    const bool trayPresent = m_xembedTray || m_hostPresent;
    if (!m_startChecked) {
        m_startChecked = true;
        m_noTrayReported = !trayPresent;
        if (m_noTrayReported) {
            qInfo() << "no system tray found: the icon will appear when a tray starts";
        }
    } else if (trayPresent && m_noTrayReported) {
        m_noTrayReported = false;
        qInfo() << "a system tray started: the icon is shown there";
    }
}

StatusNotifierItem *DesktopTray::item()
{
    if (m_item == nullptr) {
        m_item = new StatusNotifierItem(m_trayIcon->icon(), m_trayIcon->toolTip(),
                                        m_trayIcon->contextMenu(), m_bus, this);
        connect(m_item, &StatusNotifierItem::activated, this, &DesktopTray::activated);
    }
    return m_item;
}
