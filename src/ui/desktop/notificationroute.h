// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>

// Which way the tray icon's notifications take. Qt makes the tray icon a StatusNotifierItem
// when, as the icon is made, the session bus has a StatusNotifierWatcher with a registered
// host, and its notifications then go to the desktop's notification service; otherwise the
// icon docks by XEmbed and Qt draws its own balloon next to it.
class NotificationRoute
{
public:
    // Asks the same question, without waiting for the answer: make the route just before the
    // tray icon, so that both see the same desktop.
    explicit NotificationRoute(QDBusConnection bus = QDBusConnection::sessionBus());

    // Waits for the answer if it is not in yet.
    bool viaNotificationService() const;

private:
    QDBusPendingCall m_answer;
};
