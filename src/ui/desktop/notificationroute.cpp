// SPDX-License-Identifier: GPL-3.0-or-later
#include "notificationroute.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariant>

// Sends one property query from the constructor and keeps the pending call, which
// viaNotificationService() later turns into a yes or no. Without a bus the member stays a finished
// error, so the later wait returns at once.
NotificationRoute::NotificationRoute(QDBusConnection bus)
    : m_answer(QDBusPendingCall::fromError(QDBusError()))
{
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    question << QStringLiteral("org.kde.StatusNotifierWatcher")
             << QStringLiteral("IsStatusNotifierHostRegistered");
    // Nothing is started for the question: a watcher that is not running means no such tray.
    question.setAutoStartService(false);
    m_answer = bus.asyncCall(question);
}

bool NotificationRoute::viaNotificationService() const
{
    // The copy shares the pending call, so repeated calls read the same answer. An error or a
    // reply of another type gives false.
    QDBusPendingReply<QDBusVariant> reply = m_answer;
    reply.waitForFinished();
    return reply.isValid() && reply.value().variant().toBool();
}
