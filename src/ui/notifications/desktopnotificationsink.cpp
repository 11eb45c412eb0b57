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
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace {

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, and the
// rows as RGBA bytes without premultiplied alpha.
QDBusArgument imageData(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    argument << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char *>(image.constBits()),
                           int(image.sizeInBytes()));
    argument.endStructure();
    return argument;
}

} // namespace

DesktopNotificationSink::DesktopNotificationSink(QSystemTrayIcon *trayIcon, QIcon icon,
                                                 QDBusConnection bus)
    : m_trayIcon(trayIcon)
    , m_icon(icon)
    , m_bus(bus)
{
}

void DesktopNotificationSink::showMessage(const QString &title, const QString &text, int msecs)
{
    if (routeBeforeCall(m_bus.isConnected()) == NotificationRoute::Balloon) {
        m_trayIcon->showMessage(title, text, m_icon, msecs);
        return;
    }

    const QImage image = m_icon.pixmap(QSize(imageSize(), imageSize())).toImage();
    QVariantMap hints;
    if (!image.isNull()) {
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(image)));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << uint(0) << m_icon.name() << title << text
         << QStringList() << hints << msecs;

    // Not waited for: the answer only decides whether the balloon shows the message instead.
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call, notificationReplyTimeoutMsecs()), m_trayIcon);
    QPointer<QSystemTrayIcon> trayIcon = m_trayIcon;
    const QIcon icon = m_icon;
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher,
        [trayIcon, icon, title, text, msecs](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<uint> reply = *finished;
            if (routeAfterReply(reply.isError()) == NotificationRoute::NotificationService) {
                return;
            }
            qInfo() << "notification service did not show the message:" << reply.error().message();
            if (trayIcon) {
                trayIcon->showMessage(title, text, icon, msecs);
            }
        });
}

int DesktopNotificationSink::imageSize()
{
    return 64;
}
