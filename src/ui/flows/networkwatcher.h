// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settingsstore.h"

// Registers again each time the network comes back, with the values as they are then.
class NetworkWatcher
{
public:
    explicit NetworkWatcher(const SettingsValues &values);

    void operator()(bool isOnline) const;

private:
    const SettingsValues *m_values;
};
