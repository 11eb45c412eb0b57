// SPDX-License-Identifier: GPL-3.0-or-later
// Where the flows leave the outcome of each registration, for the tray to show.
#pragma once

#include "core/registrationoutcome.h"

class RegistrationSink
{
public:
    virtual ~RegistrationSink() = default;
    virtual void showRegistration(const RegistrationOutcome &outcome) = 0;
};
