// SPDX-License-Identifier: GPL-3.0-or-later
// The FlowContext that main would hand a flow, made of a test's own parts.
#pragma once

#include "ui/flows/flowcontext.h"

// On the working values, the settings and the online state that every flow reads; the test
// names whatever else its flow uses (the sinks, the menu's entries, the start-up claim).
inline FlowContext flowContextOn(SettingsValues &values, SettingsStore &settings,
                                 OnlineState *onlineState)
{
    FlowContext context;
    context.values = &values;
    context.settings = &settings;
    context.onlineState = onlineState;
    return context;
}
