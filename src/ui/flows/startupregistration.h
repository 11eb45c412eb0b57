// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settingsstore.h"

class OnlineState;

// Registers once before the event loop runs, when the network is already up.
void runStartUpRegistration(const OnlineState *onlineState, SettingsValues values);
