// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/startupregistration.h"

#include "ui/flows/registrationgate.h"

// Passes start-up to the shared registration gate under its own trigger.
void runStartUpRegistration(const FlowContext &context)
{
    registerIfAllowed(context, RegistrationTrigger::StartUp);
}
