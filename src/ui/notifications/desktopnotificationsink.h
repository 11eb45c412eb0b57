// SPDX-License-Identifier: GPL-3.0-or-later
// The flows' notifications on the desktop: the notification service, or the client itself.
#pragma once

#include "ui/notifications/notificationroute.h"
#include "ui/notifications/notificationsink.h"

#include <QDBusConnection>
#include <QDBusPendingReply>
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class NotificationQueue;
class NotificationWindow;
class QSystemTrayIcon;

// Shows notifications with the application icon, where the user will see them.
//
// Each message goes to the desktop's notification service whenever one answers, whatever the
// tray: with the icon's theme name when it is installed, always its picture as image data (Qt's
// own call carries no picture, and KDE's platform theme only the name), and the desktop entry,
// so that services group and theme it as the program's. Whoever shows it gets what the
// client's own window would show of it (boundedNotificationText()), so that a message of any
// size costs the same. Nothing waits for the answer. When no
// service shows it (no bus, an error, a crash, no answer in time) the client shows it itself
// (see NotificationRoute): in Qt's balloon when balloonSeen() says Qt's XEmbed icon is shown
// in a tray, otherwise in a window of its own; one message after the other, each for its
// whole time (NotificationQueue).
class DesktopNotificationSink : public NotificationSink
{
public:
    // Whether Qt's balloon is seen now: Qt's icon is an XEmbed icon, shown, in an XEmbed tray.
    // The tray's owner knows; asked when a message has to be shown by the client.
    using BalloonSeen = std::function<bool()>;

    DesktopNotificationSink(QSystemTrayIcon *trayIcon, QIcon icon, BalloonSeen balloonSeen,
                            QDBusConnection bus = QDBusConnection::sessionBus());
    ~DesktopNotificationSink() override;

    void showMessage(const QString &title, const QString &text, int msecs) override;

    // The side of the picture sent as image data, in pixels.
    static int imageSize();
    // The desktop entry named in every call.
    static QString desktopEntry();

    // The client's own window, once a message has needed it.
    NotificationWindow *ownWindow() const;

private:
    void showItself(const QString &title, const QString &text, int msecs);
    void answeredInTime(const QDBusPendingReply<uint> &reply, const QString &title,
                        const QString &text, int msecs);
    // The service showed message `id` after the client took it as its own, number `number`.
    void answeredLate(uint id, int number);

    QIcon m_icon;
    QDBusConnection m_bus;
    std::unique_ptr<NotificationQueue> m_queue;
    // Parent of the calls still waiting for an answer: none outlives the sink or its queue.
    std::unique_ptr<QObject> m_pendingCalls;
};
