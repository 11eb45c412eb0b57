// SPDX-License-Identifier: GPL-3.0-or-later
// A registration sink that keeps every outcome it is given, in order, for the test to read.
#pragma once

#include "ui/tray/registrationsink.h"

#include <QList>

class RecordingRegistrationSink : public RegistrationSink
{
public:
    void showRegistration(const RegistrationOutcome &outcome) override { shown.append(outcome); }

    QList<RegistrationOutcome> shown;
};
