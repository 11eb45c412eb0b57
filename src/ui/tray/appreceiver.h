// SPDX-License-Identifier: GPL-3.0-or-later
// Receives the tray icon's activations and logs them.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>

// Receives the tray icon's activations; the context menu opens by itself.
class AppReceiver : public QObject
{
    Q_OBJECT

public:
    AppReceiver();

public slots:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
};
