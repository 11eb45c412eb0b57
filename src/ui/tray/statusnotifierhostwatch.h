// SPDX-License-Identifier: GPL-3.0-or-later
// Follows whether a panel that draws StatusNotifierItems (a watcher with a host) is on the bus.
#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// Follows whether the session bus has a StatusNotifierWatcher with a registered host: a
// panel that can show StatusNotifierItems. Every question is asked without waiting.
class StatusNotifierHostWatch : public QObject
{
    Q_OBJECT

public:
    explicit StatusNotifierHostWatch(QDBusConnection bus = QDBusConnection::sessionBus(),
                                     QObject *parent = nullptr);

    // Whether the first answer is in (at once when there is no bus).
    bool isKnown() const { return m_known; }
    bool hostPresent() const { return m_present; }

signals:
    // After every answer, changed or not; the first one also when nothing changed.
    void answered(bool hostPresent);

private slots:
    void ask();
    void watcherGone();

private:
    void takeAnswer(QDBusPendingCallWatcher *finished, int question);

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_serviceWatcher = nullptr;
    bool m_known = false;
    bool m_present = false;
    int m_question = 0;
};
