// SPDX-License-Identifier: GPL-3.0-or-later
// One look at the desktop for the diagnostics: what the session bus answers about the tray and
// the notification service, and which icon the tray class would show now.
#pragma once

#include "ui/diagnostics/diagnosticsreport.h"
#include "ui/tray/trayplan.h"

#include <QDBusConnection>
#include <QString>

struct BusAnswers
{
    DiagnosticsAnswer watcher = DiagnosticsAnswer::NotAsked;
    DiagnosticsAnswer host = DiagnosticsAnswer::NotAsked;
    DiagnosticsAnswer notifications = DiagnosticsAnswer::NotAsked;
    QString notificationServer; // "name version (vendor)", or the error
};

// Asks, all at once, whether a StatusNotifierWatcher is on the bus, whether it has a host (as
// the tray class asks) and whether a notification service answers (as the notification sink
// calls it, starting one the bus can start); waits at most `waitMsecs` for all answers. Asks
// nothing without a connection.
BusAnswers askSessionBus(QDBusConnection bus, int waitMsecs);

struct TrayLook
{
    TrayObservations observed;
    TrayPlan plan;
};

// What the tray class would observe and plan now, with a Qt tray icon of its own that is never
// shown, so that nothing appears on the desktop and no item is registered.
TrayLook lookAtTray(const BusAnswers &answers);
