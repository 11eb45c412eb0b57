// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/registrationreport.h"

#include "core/registration.h"
#include "ui/tray/registrationsink.h"

void registerAndShow(const SettingsValues &values, RegistrationSink *registrations)
{
    const RegistrationOutcome outcome = checkCurrentThenSend(
        values.targetPrinter, values.currentUser, pickIPFromDirectInfo(values.directInfo));
    if (registrations != nullptr) {
        registrations->showRegistration(outcome);
    }
}
