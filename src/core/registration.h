// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/registrationoutcome.h"

#include <QString>

bool sendIpInfo(QString targetPrinterUrl, QString username, QString directIp);
bool removeIpInfo(QString targetPrinterUrl);
// Registers the user, withdraws the registration when nobody is signed in, or does nothing
// without a target printer; logs the outcome, and returns it for the tray to show.
RegistrationOutcome checkCurrentThenSend(QString targetPrinterUrl, QString username,
                                         QString directIp);
// The "ip" member of the stored direct info; empty when no device is chosen.
QString pickIPFromDirectInfo(QString directInfo);
