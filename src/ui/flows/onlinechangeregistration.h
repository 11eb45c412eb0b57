// SPDX-License-Identifier: GPL-3.0-or-later
// The handler of the online state's changes: the registration made again each time the network
// comes back.
#pragma once

#include "ui/flows/flowcontext.h"

// Registers with the values as they are then, when registerIfAllowed() lets it: not for
// values from a settings file that was not read in full while the user has confirmed no
// choice since, nor for an "online" that the start-up registration has already registered for.
class OnlineChangeRegistration
{
public:
    explicit OnlineChangeRegistration(const FlowContext &context);

    void operator()(bool isOnline) const;

private:
    FlowContext m_context;
};
