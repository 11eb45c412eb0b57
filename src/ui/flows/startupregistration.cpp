// SPDX-License-Identifier: GPL-3.0-or-later
#include "startupregistration.h"

#include "registrationgate.h"

void runStartUpRegistration(const FlowContext &context)
{
    registerIfAllowed(context, RegistrationTrigger::StartUp);
}
