// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notifications/desktopnotificationsink.h"

#include "ui/notifications/notificationlog.h"
#include "ui/notifications/notificationqueue.h"
#include "ui/notifications/notificationtext.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <memory>

namespace {

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, and the
// rows as RGBA bytes without premultiplied alpha.
QDBusArgument imageData(const QImage &source)
{
    // The fixed values sent below (alpha, 8 bits, 4 channels) hold only for this format, whatever
    // the icon's own was. A 64 by 64 picture then has a stride of 256 and 16384 bytes.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    QDBusArgument argument;
    argument.beginStructure();
    // The C++ types choose the D-Bus types, so the int casts matter: a wider integer would change
    // the structure's signature. The QByteArray copies the pixels, so they outlive the local
    // image.
    argument << image.width() << image.height() << int(image.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char *>(image.constBits()),
                           int(image.sizeInBytes()));
    argument.endStructure();
    return argument;
}

} // namespace

DesktopNotificationSink::DesktopNotificationSink(QSystemTrayIcon *trayIcon, QIcon icon,
                                                 BalloonSeen balloonSeen, QDBusConnection bus)
    : m_icon(icon)
    , m_bus(bus)
    , m_queue(new NotificationQueue(trayIcon, icon, std::move(balloonSeen)))
    , m_pendingCalls(new QObject)
{
}

// Defined here, where NotificationWindow is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
DesktopNotificationSink::~DesktopNotificationSink() = default;

void DesktopNotificationSink::showMessage(const QString &fullTitle, const QString &fullText,
                                          int msecs)
{
    // Whoever shows it gets no more than the client's own window would show: a message of any
    // size costs the same to send, lay out and draw.
    const QString title =
        notificationText(fullTitle, QApplication::font("QLabel"), notificationTextWidth(), 1).text;
    const QString text = boundedNotificationText(fullText).text;
    if (!m_bus.isConnected()) {
        qCInfo(lcNotifications) << "no session bus: the client shows the message itself";
        showItself(title, text, msecs);
        return;
    }

    const QImage image = m_icon.pixmap(QSize(imageSize(), imageSize())).toImage();
    QVariantMap hints;
    if (!image.isNull()) {
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(image)));
    }
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << uint(0) << m_icon.name() << title << text
         << QStringList() << hints << msecs;

    // Not waited for: the answer only decides whether the client shows the message itself.
    // That is decided once the answer's time is up; an answer that comes later is still
    // heard, so that the message is not shown twice.
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call, notificationLateAnswerMsecs()), m_pendingCalls.get());
    // The client's number for the message once it has taken it; 0 before.
    auto takenByClient = std::make_shared<int>(0);
    auto *answerTime = new QTimer(watcher);
    answerTime->setSingleShot(true);
    QObject::connect(
        answerTime, &QTimer::timeout, watcher, [this, title, text, msecs, takenByClient] {
            qInfo()
                << "notification service did not show the message:"
                << QStringLiteral("no answer within %1 ms").arg(notificationReplyTimeoutMsecs());
            *takenByClient = m_queue->add(title, text, msecs);
        });
    answerTime->start(notificationReplyTimeoutMsecs());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher,
        [this, title, text, msecs, takenByClient, answerTime](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<uint> reply = *finished;
            if (*takenByClient == 0) {
                answerTime->stop();
                answeredInTime(reply, title, text, msecs);
            } else if (!reply.isError()) {
                answeredLate(reply.value(), *takenByClient);
            }
        });
}

void DesktopNotificationSink::answeredInTime(const QDBusPendingReply<uint> &reply,
                                             const QString &title, const QString &text, int msecs)
{
    if (!reply.isError()) {
        qCInfo(lcNotifications) << "shown by the notification service";
        return;
    }
    qInfo() << "notification service did not show the message:" << reply.error().message();
    showItself(title, text, msecs);
}

void DesktopNotificationSink::answeredLate(uint id, int number)
{
    if (m_queue->withdraw(number)) {
        qCInfo(lcNotifications) << "shown by the notification service after all: the client "
                                   "takes back its own showing, still waiting for its turn";
        return;
    }
    // The client has shown it, or shows it now: the service's copy would be a second one.
    qCInfo(lcNotifications) << "shown by the notification service after the client showed it: "
                               "closed there";
    QDBusMessage close = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("CloseNotification"));
    close << id;
    m_bus.send(close);
}

void DesktopNotificationSink::showItself(const QString &title, const QString &text, int msecs)
{
    m_queue->add(title, text, msecs);
}

NotificationWindow *DesktopNotificationSink::ownWindow() const
{
    return m_queue->window();
}

int DesktopNotificationSink::imageSize()
{
    return 64;
}

QString DesktopNotificationSink::desktopEntry()
{
    return QStringLiteral("talvik-client");
}
