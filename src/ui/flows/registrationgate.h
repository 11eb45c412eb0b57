// SPDX-License-Identifier: GPL-3.0-or-later
// The one "register now, if allowed" that every registration goes through.
#pragma once

struct FlowContext;

// What asks for the registration; each says in its own words why nothing is sent.
enum class RegistrationTrigger
{
    StartUp,
    OnlineChange,
    PrinterChosen,
    SignedOut,
    SignedIn,
};

// Registers with the values as they are now (registerAndShow) unless the network is down, or
// the values come from a settings file not read in full whose held set has not been saved
// since, or, at start-up and as the network comes up, the one online around start-up has
// already been registered for. Asks the context's online state.
void registerIfAllowed(const FlowContext &context, RegistrationTrigger trigger);
// The same, with the online state as the platform has just reported it.
void registerIfAllowed(const FlowContext &context, RegistrationTrigger trigger, bool online);
