// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktopnotificationsink.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, and the
// rows as RGBA bytes without premultiplied alpha.
QDBusArgument imageData(const QImage &source)
{
    // This format fixes the order of the bytes in memory as R, G, B, A on every machine, where a
    // 32-bit format such as ARGB32 would change with the byte order.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    // The stride comes from the converted image: 64 by 64 pixels give 256 bytes a row and 16384
    // bytes in all. QByteArray copies them, so the argument outlives the local image.
    argument << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char *>(image.constBits()),
                           int(image.sizeInBytes()));
    argument.endStructure();
    return argument;
}

} // namespace

DesktopNotificationSink::DesktopNotificationSink(QSystemTrayIcon *trayIcon, QIcon icon,
                                                 NotificationRoute route, QDBusConnection bus)
    : m_trayIcon(trayIcon)
    , m_icon(icon)
    , m_route(route)
    , m_bus(bus)
{
}

void DesktopNotificationSink::showMessage(const QString &title, const QString &text, int msecs)
{
    if (!m_route.viaNotificationService()) {
        m_trayIcon->showMessage(title, text, m_icon, msecs);
        return;
    }

    // An icon without a picture gives a null image; the hint is then left out and the notification
    // is still sent. Width and height are later read from the image, as the pixmap need not be
    // exactly the size asked for.
    const QImage image = m_icon.pixmap(QSize(imageSize(), imageSize())).toImage();
    QVariantMap hints;
    if (!image.isNull()) {
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(image)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The order and types must match the Notify signature. The 0 replaces no earlier notification,
    // and the empty list offers no action buttons.
    call << QCoreApplication::applicationName() << uint(0) << m_icon.name() << title << text
         << QStringList() << hints << msecs;

    // Not waited for, as Qt does not wait for its own call either.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), m_trayIcon);
    // The tray icon owns the watcher, so destroying the icon first drops the callback with it.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [](QDBusPendingCallWatcher *finished) {
                         // A reply that does not carry a uint counts as an error here too.
                         const QDBusPendingReply<uint> reply = *finished;
                         if (reply.isError()) {
                             qInfo() << "notification not shown:" << reply.error().message();
                         }
                         // Deleted later because the watcher is still emitting this signal.
                         finished->deleteLater();
                     });
}

int DesktopNotificationSink::imageSize()
{
    return 64;
}
