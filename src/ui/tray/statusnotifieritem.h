// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "statusnotifiertypes.h"

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class DBusMenuExporter;
class QMenu;

// The tray icon as a StatusNotifierItem of the program's own, with the menu exported over
// com.canonical.dbusmenu. Used when Qt's tray icon docks by XEmbed but a StatusNotifierWatcher
// with a host is the desktop's tray: Qt makes that choice once per process, as the icon is made.
//
// Nothing here waits on the bus: the name request and the registration at the watcher are
// asynchronous, and the item and its menu are put on the bus only when first shown.
class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    StatusNotifierItem(QIcon icon, QString toolTip, QMenu *menu,
                       QDBusConnection bus = QDBusConnection::sessionBus(),
                       QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item on the bus (once) and registers it at the watcher; again after the
    // watcher came back.
    void show();
    // Leaves the watcher's list: the bus name is given up.
    void hide();
    bool isShown() const { return m_shown; }
    QString serviceName() const { return m_serviceName; }

    QIcon icon() const { return m_icon; }
    QString toolTip() const { return m_toolTip; }
    // The icon's pictures, drawn once on the first request.
    StatusNotifierPixmaps pixmaps() const;
    // The sizes of the pictures sent, in pixels.
    static QList<int> pixmapSizes();
    static QString menuPath();

    // A host that draws no exported menu asks for it here.
    void contextMenuAsked(QPoint position);

signals:
    // The same reasons Qt's tray icon reports.
    void activated(QSystemTrayIcon::ActivationReason reason);

private:
    void publish();
    void registerAtWatcher();

    QIcon m_icon;
    QString m_toolTip;
    QMenu *m_menu;
    QDBusConnection m_bus;
    QString m_serviceName;
    // A child of the menu once made: the menu may end first.
    QPointer<DBusMenuExporter> m_exporter;
    mutable StatusNotifierPixmaps m_pixmaps;
    bool m_published = false;
    bool m_shown = false;
    bool m_nameOwned = false;
};
