// SPDX-License-Identifier: GPL-3.0-or-later
// Follows whether a panel that draws StatusNotifierItems (a watcher with a host) is on the bus.
#include "ui/tray/statusnotifierhostwatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

namespace {

const char watcherService[] = "org.kde.StatusNotifierWatcher";
const char watcherPath[] = "/StatusNotifierWatcher";

} // namespace

StatusNotifierHostWatch::StatusNotifierHostWatch(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected()) {
        m_known = true;
        QTimer::singleShot(0, this, [this] { emit answered(false); });
        return;
    }
    m_serviceWatcher = new QDBusServiceWatcher(QString::fromLatin1(watcherService), m_bus,
                                               QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierHostWatch::ask);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &StatusNotifierHostWatch::watcherGone);
    // From any sender: naming the watcher's well-known name here would make Qt look up its
    // owner with a call that waits.
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        m_bus.connect(QString(), QString::fromLatin1(watcherPath),
                      QString::fromLatin1(watcherService), QString::fromLatin1(signal), this,
                      SLOT(ask()));
    }
    ask();
}

void StatusNotifierHostWatch::ask()
{
    QDBusMessage question = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    question << QString::fromLatin1(watcherService)
             << QStringLiteral("IsStatusNotifierHostRegistered");
    // Nothing is started for the question: a watcher that is not running means no such tray.
    question.setAutoStartService(false);
    const int asked = ++m_question;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(question), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, asked](QDBusPendingCallWatcher *finished) { takeAnswer(finished, asked); });
}

void StatusNotifierHostWatch::watcherGone()
{
    ++m_question;
    m_known = true;
    m_present = false;
    emit answered(false);
}

void StatusNotifierHostWatch::takeAnswer(QDBusPendingCallWatcher *finished, int question)
{
    finished->deleteLater();
    // Only the latest question counts: answers may cross a watcher that leaves.
    if (question != m_question) {
        return;
    }
    const QDBusPendingReply<QDBusVariant> reply = *finished;
    m_known = true;
    m_present = reply.isValid() && reply.value().variant().toBool();
    emit answered(m_present);
}
