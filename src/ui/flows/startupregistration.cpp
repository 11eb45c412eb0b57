// SPDX-License-Identifier: GPL-3.0-or-later
#include "startupregistration.h"

#include "onlinestate.h"
#include "registrationreport.h"
#include "startuponline.h"

#include <QDebug>

void runStartUpRegistration(const OnlineState *onlineState, SettingsValues values,
                            const SettingsStore &settings, StartUpOnline &startUpOnline,
                            RegistrationSink *registrations)
{
    if (!onlineState->isOnline()) {
        qInfo() << "network disconnected at application start";
        return;
    }
    const QString unread = settings.fileNotReadInFull();
    if (!unread.isEmpty()) {
        qInfo() << "network connected at application start, nothing sent until a choice is "
                   "confirmed, as this file was not read in full:"
                << unread;
        return;
    }
    if (!startUpOnline.claimForStartUp()) {
        qInfo() << "network connected at application start, already checked as the network "
                   "came up";
        return;
    }
    qInfo() << "network connected at application start, check send info now.";
    registerAndShow(values, registrations);
}
