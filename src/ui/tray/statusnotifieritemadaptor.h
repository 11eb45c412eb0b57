// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "statusnotifiertypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QString>

// Describes the tray item to Qt D-Bus, which builds the bus interface from the meta-object: the
// class info gives its name, the properties and slots its members. A read runs the property's
// getter and a method call runs the slot of the same name. Overlay and attention entries share two
// getters.
class StatusNotifierItem;

// The org.kde.StatusNotifierItem interface of the program's own tray item, as panels read it.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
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
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ noName)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // The item becomes the parent and deletes the adaptor, so create it with new. The item must
    // not be null: the getters use it unchecked.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item);

    QString category() const;
    QString id() const;
    QString title() const;
    QString status() const;
    int windowId() const;
    QString iconName() const;
    StatusNotifierPixmaps iconPixmap() const;
    QString noName() const;
    StatusNotifierPixmaps noPixmaps() const;
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const;
    QDBusObjectPath menu() const;

public slots:
    // Names and argument types are the bus methods themselves, so renaming one or changing a type
    // breaks the hosts that call it.
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);

signals:
    // Of these only NewStatus carries the new value; after the others a host has to read the
    // property again.
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *m_item;
};
