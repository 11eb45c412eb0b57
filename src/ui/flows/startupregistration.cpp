// SPDX-License-Identifier: GPL-3.0-or-later
#include "startupregistration.h"

#include "onlinestate.h"
#include "registration.h"

#include <QDebug>

void runStartUpRegistration(const OnlineState *onlineState, SettingsValues values)
{
    if (onlineState->isOnline()) {
        qInfo() << "network connected at application start, check send info now.";
        checkCurrentThenSend(values.targetPrinter, values.currentUser,
                             pickIPFromDirectInfo(values.directInfo));
    } else {
        qInfo() << "network disconnected at application start";
    }
}
