// SPDX-License-Identifier: GPL-3.0-or-later
// What every flow shares with main, by name.
#pragma once

#include "core/settingsstore.h"
#include "ui/flows/actionstates.h"

class NotificationSink;
class OnlineState;
class RegistrationSink;
class StartUpOnline;

// main owns all of it for the whole run; each flow keeps a copy of these pointers and sees
// every later change to what they point at.
struct FlowContext
{
    // The working values the flows read and change, the settings file right after.
    SettingsValues *values = nullptr;
    SettingsStore *settings = nullptr;
    OnlineState *onlineState = nullptr;
    // Where a flow's messages go: a failed save, a sign-in's outcome.
    NotificationSink *notifications = nullptr;
    // Where each registration's outcome goes, for the tray to show; none is fine.
    RegistrationSink *registrations = nullptr;
    // The one online around start-up, shared by the start-up registration and the online
    // change handler.
    StartUpOnline *startUpOnline = nullptr;
    MenuActions menu;
};
