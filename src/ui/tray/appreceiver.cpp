// SPDX-License-Identifier: GPL-3.0-or-later
// Receives the tray icon's activations and logs them.
#include "ui/tray/appreceiver.h"

#include <QDebug>

AppReceiver::AppReceiver()
    : QObject(nullptr)
{
}

void AppReceiver::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    qInfo() << "on Activated, reason: " << int(reason);
}
