// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "traychoice.h"

#include <QDBusConnection>
#include <QObject>
#include <QSystemTrayIcon>

class QMenu;
class StatusNotifierHostWatch;
class StatusNotifierItem;

// Shows the tray icon where the desktop has a tray, and follows the desktop when trays start,
// end or restart: Qt's tray icon (XEmbed, or Qt's own item), or the program's own
// StatusNotifierItem when Qt's icon docks by XEmbed, no XEmbed tray has it and a
// StatusNotifierWatcher with a host is there. Reports its activations either way.
class DesktopTray : public QObject
{
    Q_OBJECT

public:
    // The tray icon gets its icon, tooltip and context menu before; the item takes the same.
    DesktopTray(QSystemTrayIcon *trayIcon, QDBusConnection bus = QDBusConnection::sessionBus(),
                QObject *parent = nullptr);

    // Shows the icon; to be called once, after the tray icon is complete.
    void show();

    // The program's own item, once it has been made; for the tests.
    StatusNotifierItem *ownItem() const { return m_item; }

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);

private slots:
    void xembedTrayChanged();
    void hostAnswered(bool present);

private:
    void update();
    StatusNotifierItem *item();

    QSystemTrayIcon *m_trayIcon;
    QDBusConnection m_bus;
    StatusNotifierHostWatch *m_hostWatch = nullptr;
    StatusNotifierItem *m_item = nullptr;
    bool m_qtIconIsItem = false;
    bool m_xembedPossible = true;
    bool m_xembedTray = false;
    bool m_hostPresent = false;
    bool m_startChecked = false;
    bool m_noTrayReported = false;
};
