// SPDX-License-Identifier: GPL-3.0-or-later
#include "statusnotifieritemadaptor.h"

#include "statusnotifieritem.h"

#include <QCoreApplication>

// Answers a panel's property reads and method calls for the tray item. Title, tooltip, icon name
// and pictures are fetched from the item at each read, so no copy here can go stale; category,
// status and window id are fixed. Calls travel the other way: the two clicks become the item's
// activated signal, and a menu request is passed to it with its position.
StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem *item)
    : QDBusAbstractAdaptor(item)
    , m_item(item)
{
}

QString StatusNotifierItemAdaptor::category() const
{
    return QStringLiteral("ApplicationStatus");
}

QString StatusNotifierItemAdaptor::id() const
{
    return QCoreApplication::applicationName();
}

QString StatusNotifierItemAdaptor::title() const
{
    return m_item->toolTip();
}

QString StatusNotifierItemAdaptor::status() const
{
    return QStringLiteral("Active");
}

int StatusNotifierItemAdaptor::windowId() const
{
    return 0;
}

QString StatusNotifierItemAdaptor::iconName() const
{
    // Empty for an icon not taken from a theme; the host then has only the pictures to draw.
    return m_item->icon().name();
}

StatusNotifierPixmaps StatusNotifierItemAdaptor::iconPixmap() const
{
    return m_item->pixmaps();
}

QString StatusNotifierItemAdaptor::noName() const
{
    return QString();
}

StatusNotifierPixmaps StatusNotifierItemAdaptor::noPixmaps() const
{
    return StatusNotifierPixmaps();
}

StatusNotifierToolTip StatusNotifierItemAdaptor::toolTip() const
{
    // The text field stays empty, as the item's one string goes into the title.
    StatusNotifierToolTip tip;
    tip.iconName = iconName();
    tip.pixmaps = iconPixmap();
    tip.title = m_item->toolTip();
    return tip;
}

bool StatusNotifierItemAdaptor::itemIsMenu() const
{
    // Activate is a click of its own; the menu is the context gesture's.
    return false;
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const
{
    return QDBusObjectPath(StatusNotifierItem::menuPath());
}

void StatusNotifierItemAdaptor::Activate(int, int)
{
    emit m_item->activated(QSystemTrayIcon::Trigger);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int, int)
{
    emit m_item->activated(QSystemTrayIcon::MiddleClick);
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    m_item->contextMenuAsked(QPoint(x, y));
}

// Scrolling does nothing, but the slot has to exist, or a host's call would be answered with an
// unknown-method error.
void StatusNotifierItemAdaptor::Scroll(int, const QString &) {}
