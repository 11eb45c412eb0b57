// SPDX-License-Identifier: GPL-3.0-or-later
// The registration made again each time the network comes back.
#pragma once

#include "settingsstore.h"

class RegistrationSink;
class StartUpOnline;

// Registers with the values as they are then, unless they come from a settings file that was
// not read in full and the user has confirmed no choice since. An "online" that the start-up
// registration has already registered for is not registered again.
class NetworkWatcher
{
public:
    // The outcomes go to `registrations`, when there is one.
    NetworkWatcher(const SettingsValues &values, const SettingsStore &settings,
                   StartUpOnline &startUpOnline, RegistrationSink *registrations = nullptr);

    void operator()(bool isOnline) const;

private:
    const SettingsValues *m_values;
    const SettingsStore *m_settings;
    StartUpOnline *m_startUpOnline;
    RegistrationSink *m_registrations;
};
