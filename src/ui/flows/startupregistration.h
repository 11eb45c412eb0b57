// SPDX-License-Identifier: GPL-3.0-or-later
// The registration made once at start-up, before the event loop runs.
#pragma once

#include "settingsstore.h"

class OnlineState;
class RegistrationSink;
class StartUpOnline;

// Registers once when the network is already up, unless `settings` holds values read from a
// file that was not read in full: nothing is sent for those until the user confirms a choice.
// An "online" the network watcher has already registered for is not registered again. The
// outcome goes to `registrations`, when there is one.
void runStartUpRegistration(const OnlineState *onlineState, SettingsValues values,
                            const SettingsStore &settings, StartUpOnline &startUpOnline,
                            RegistrationSink *registrations = nullptr);
