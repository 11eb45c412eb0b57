// SPDX-License-Identifier: GPL-3.0-or-later
// The registration made once at start-up, before the event loop runs.
#pragma once

struct FlowContext;

// Registers once when the network is already up, unless the settings hold values read from a
// file that was not read in full: nothing is sent for those until the user confirms a choice.
// An "online" the online change handler has already registered for is not registered again.
// The outcome goes to the context's registration sink, when there is one.
void runStartUpRegistration(const FlowContext &context);
