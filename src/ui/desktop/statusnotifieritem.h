// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "statusnotifiertypes.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

class DBusMenuExporter;
class QMenu;

// The tray icon as a StatusNotifierItem of the program's own, with the menu exported over
// com.canonical.dbusmenu. Used when Qt's tray icon docks by XEmbed but a StatusNotifierWatcher
// with a host is the desktop's tray: Qt makes that choice once per process, as the icon is made.
//
// Nothing here waits on the bus: the name request and the registration at the watcher are
// asynchronous, and the menu's exporter is made only when the item is first shown.
class StatusNotifierItem : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menuPath)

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

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const;
    StatusNotifierPixmaps iconPixmap() const;
    QString emptyName() const { return QString(); }
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menuPath() const;

    // The sizes of the pictures sent, in pixels.
    static QList<int> pixmapSizes();

public slots:
    Q_SCRIPTABLE void Activate(int x, int y);
    Q_SCRIPTABLE void SecondaryActivate(int x, int y);
    Q_SCRIPTABLE void ContextMenu(int x, int y);
    Q_SCRIPTABLE void Scroll(int delta, const QString &orientation);

signals:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString &status);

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
    DBusMenuExporter *m_exporter = nullptr;
    mutable StatusNotifierPixmaps m_pixmaps;
    bool m_published = false;
    bool m_shown = false;
    bool m_nameOwned = false;
};
