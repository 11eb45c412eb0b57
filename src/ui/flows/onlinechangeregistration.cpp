// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/onlinechangeregistration.h"

#include "ui/flows/registrationgate.h"
#include "ui/flows/startuponline.h"

OnlineChangeRegistration::OnlineChangeRegistration(const FlowContext &context)
    : m_context(context)
{
}

void OnlineChangeRegistration::operator()(bool isOnline) const
{
    // A drop ends the online around start-up: the next one is registered again.
    if (!isOnline)
        m_context.startUpOnline->wentOffline();
    registerIfAllowed(m_context, RegistrationTrigger::OnlineChange, isOnline);
}
