// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own StatusNotifierItem: the tray icon as an item on the session bus.
#pragma once

#include "statusnotifiertypes.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

class DBusMenuExporter;
class QMenu;

// The tray icon as a StatusNotifierItem of the program's own, with the menu exported over
// com.canonical.dbusmenu. The tray class shows it where an item host draws items and Qt's own
// icon is not an item. Its org.kde.StatusNotifierItem interface is the adaptor the build
// generates from org.kde.StatusNotifierItem.xml; the properties and slots below are what that
// adaptor reads and calls.
//
// Nothing here waits on the bus: the name request and the registration at the watcher are
// asynchronous, and the item and its menu are put on the bus only when first shown.
class StatusNotifierItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ toolTip)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(StatusNotifierPixmaps IconPixmap READ pixmaps)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(StatusNotifierPixmaps AttentionIconPixmap READ attentionPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ statusToolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menuObjectPath)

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
    // The watcher took the item since it was last shown.
    bool isRegistered() const { return m_registered; }
    // The bus refused the name, or the watcher the registration, at the last show; until the
    // next show or forgetRefusal().
    bool isRefused() const { return m_refused; }
    void forgetRefusal();
    QString serviceName() const { return m_serviceName; }

    QIcon icon() const { return m_icon; }
    QString toolTip() const { return m_toolTip; }
    // The icon's pictures, drawn once on the first request.
    StatusNotifierPixmaps pixmaps() const;
    // The sizes of the pictures sent, in pixels.
    static QList<int> pixmapSizes();
    static QString menuPath();

    QString category() const;
    QString id() const;
    QString status() const;
    int windowId() const;
    QString iconName() const;
    QString noName() const;
    StatusNotifierPixmaps noPixmaps() const;
    StatusNotifierToolTip statusToolTip() const;
    // The text under the tooltip's title; NewToolTip tells the host of a change.
    QString toolTipText() const { return m_toolTipText; }
    void setToolTipText(const QString &text);
    // A null icon: the item is Active; otherwise it NeedsAttention, with this icon for the
    // host to draw its way. NewStatus and NewAttentionIcon tell the host of a change.
    void setAttentionIcon(const QIcon &icon);
    StatusNotifierPixmaps attentionPixmaps() const;
    bool itemIsMenu() const;
    QDBusObjectPath menuObjectPath() const;

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    // A host that draws no exported menu asks for it here.
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);

signals:
    // The same reasons Qt's tray icon reports.
    void activated(QSystemTrayIcon::ActivationReason reason);
    // isRegistered() or isRefused() changed.
    void registrationChanged();
    // Relayed to the bus by the adaptor.
    void NewToolTip();
    void NewStatus(const QString &status);
    void NewAttentionIcon();

private:
    void publish();
    void registerAtWatcher();
    void setRegistration(bool registered, bool refused);

    QIcon m_icon;
    QString m_toolTip;
    QMenu *m_menu;
    QDBusConnection m_bus;
    QString m_serviceName;
    // A child of the menu once made: the menu may end first.
    QPointer<DBusMenuExporter> m_exporter;
    mutable StatusNotifierPixmaps m_pixmaps;
    QString m_toolTipText;
    QIcon m_attentionIcon;
    mutable StatusNotifierPixmaps m_attentionPixmaps;
    bool m_published = false;
    bool m_shown = false;
    bool m_nameOwned = false;
    bool m_registered = false;
    bool m_refused = false;
    // Counts the shows, so that a late answer to an earlier one is not taken for this one's.
    int m_showing = 0;
};
