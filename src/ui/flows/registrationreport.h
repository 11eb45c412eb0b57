// SPDX-License-Identifier: GPL-3.0-or-later
// One registration at the print station with the values as they are, and its outcome shown.
#pragma once

#include "core/settingsstore.h"

class RegistrationSink;

// Registers the current user, or withdraws the registration when nobody is signed in
// (checkCurrentThenSend), and hands the outcome to `registrations`, when there is one.
void registerAndShow(const SettingsValues &values, RegistrationSink *registrations);
