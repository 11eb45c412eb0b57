// SPDX-License-Identifier: GPL-3.0-or-later
// The D-Bus types of a StatusNotifierItem: its pictures and its tooltip.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

class QDBusArgument;
class QIcon;

// One picture of a StatusNotifierItem: ARGB32 pixels in network byte order, D-Bus "(iiay)".
struct StatusNotifierPixmap
{
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// A StatusNotifierItem's tooltip, D-Bus "(sa(iiay)ss)".
struct StatusNotifierToolTip
{
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString text;
};

Q_DECLARE_METATYPE(StatusNotifierPixmap)
Q_DECLARE_METATYPE(StatusNotifierPixmaps)
Q_DECLARE_METATYPE(StatusNotifierToolTip)

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip);

// Makes the types above known to Qt D-Bus; call before an item is put on a bus.
void registerStatusNotifierTypes();

// The icon's pictures at the given square sizes, as an item sends them.
StatusNotifierPixmaps statusNotifierPixmaps(const QIcon &icon, const QList<int> &sizes);
