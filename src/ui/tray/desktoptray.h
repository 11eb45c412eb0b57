// SPDX-License-Identifier: GPL-3.0-or-later
// The tray class: observes the desktop's trays and hosts, and applies the tray plan to Qt's icon
// and to the program's own item.
#pragma once

#include "ui/tray/registrationsink.h"
#include "ui/tray/registrationtooltip.h"
#include "ui/tray/trayplan.h"
#include "ui/tray/traypresencenotice.h"

#include <QDBusConnection>
#include <QObject>
#include <QSystemTrayIcon>

class StatusNotifierHostWatch;
class StatusNotifierItem;

// Shows the tray icon where the desktop has a tray, and follows the desktop when trays and item
// hosts start, end or restart, in any order: it observes what Qt made of its icon, the XEmbed
// tray, the item hosts and its own item, asks planTray() and applies the answer to Qt's icon
// and to the program's own StatusNotifierItem, which it owns. Reports activations of either.
// Shows the last registration's outcome on both: in the tooltip, and as a mark on the icon
// while the last attempt failed.
class DesktopTray : public QObject, public RegistrationSink
{
    Q_OBJECT

public:
    // The tray icon gets its icon, tooltip and context menu before; the item takes the same.
    // busAddress: the bus where hosts are looked for and the item goes; empty, the session bus.
    DesktopTray(QSystemTrayIcon *trayIcon, QString busAddress = QString(),
                QObject *parent = nullptr);

    // Shows the icon; to be called once, after the tray icon is complete. Also selects what
    // Qt needs on the root window to see an XEmbed tray that starts later.
    void show();

    // Qt's icon is its XEmbed icon, shown and taken by an XEmbed tray: where Qt's balloon is
    // seen.
    bool qtIconDockedByXEmbed() const;

    // The tooltip says what came of the attempt; a failed one marks the icon, an XEmbed icon
    // with an overlay and the item with its attention state, until an attempt succeeds.
    void showRegistration(const RegistrationOutcome &outcome) override;

    // The program's own item, once it has been made; for the tests.
    StatusNotifierItem *ownItem() const { return m_item; }

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);

private slots:
    void update();
    void hostAnswered();

private:
    TrayObservations observe() const;
    void apply(TrayPlan plan);
    StatusNotifierItem *item();
    void applyRegistration();

    QSystemTrayIcon *m_trayIcon;
    // The icon and the tooltip's title as given, before any registration is shown.
    QIcon m_icon;
    QIcon m_markedIcon;
    QString m_title;
    RegistrationToolTip m_registration;
    bool m_registrationShown = false;
    QString m_busAddress;
    QDBusConnection m_bus;
    StatusNotifierHostWatch *m_hostWatch = nullptr;
    StatusNotifierItem *m_item = nullptr;
    TrayPresenceNotice m_notice;
    TrayPlan m_lastPlan;
    bool m_planned = false;
};
