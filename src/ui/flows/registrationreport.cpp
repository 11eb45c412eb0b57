// SPDX-License-Identifier: GPL-3.0-or-later
#include "registrationreport.h"

#include "registration.h"
#include "registrationsink.h"

void registerAndShow(const SettingsValues &values, RegistrationSink *registrations)
{
    const RegistrationOutcome outcome = checkCurrentThenSend(
        values.targetPrinter, values.currentUser, pickIPFromDirectInfo(values.directInfo));
    if (registrations != nullptr) {
        registrations->showRegistration(outcome);
    }
}
