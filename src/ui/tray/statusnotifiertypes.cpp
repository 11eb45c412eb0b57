// SPDX-License-Identifier: GPL-3.0-or-later
// The D-Bus types of a StatusNotifierItem: its pictures and its tooltip.
#include "ui/tray/statusnotifiertypes.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QtEndian>

// Carries tray pictures and tooltips over D-Bus and builds the pictures from a QIcon. The tooltip
// operators rely on the pixmap ones, because a tooltip holds a list of pixmaps between its
// strings. Writer and reader of a type must name the fields in the same order, since the values
// travel by position.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

void registerStatusNotifierTypes()
{
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<StatusNotifierPixmaps>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
}

StatusNotifierPixmaps statusNotifierPixmaps(const QIcon &icon, const QList<int> &sizes)
{
    StatusNotifierPixmaps pixmaps;
    for (int side : sizes) {
        // The conversion fixes the layout at one 32-bit value per pixel with plain alpha, which
        // the quint32 reads below depend on.
        const QImage image =
            icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        // A size that yields no image is left out, so the result can be shorter than the list of
        // sizes and must not be matched to it by index.
        if (image.isNull()) {
            continue;
        }
        StatusNotifierPixmap pixmap;
        // The size comes from the image, not from the request, because QIcon may return another
        // size than asked.
        pixmap.width = image.width();
        pixmap.height = image.height();
        // Four bytes per pixel: 22 by 22 takes 1936 bytes.
        pixmap.bytes.resize(image.width() * image.height() * 4);
        auto *out = reinterpret_cast<quint32 *>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            // Rows are written end to end without gaps. Opaque red, 0xffff0000, becomes the bytes
            // ff ff 00 00 on any machine.
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                *out++ = qToBigEndian(line[x]);
            }
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}
