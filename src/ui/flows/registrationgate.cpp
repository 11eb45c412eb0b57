// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/registrationgate.h"

#include "core/onlinestate.h"
#include "core/settingsstore.h"
#include "ui/flows/flowcontext.h"
#include "ui/flows/registrationreport.h"
#include "ui/flows/startuponline.h"

#include <QDebug>

namespace {

// What a trigger says at each step of the gate; a null text says nothing.
struct GateTexts
{
    const char *offline;
    // Followed by the file not read in full.
    const char *held;
    // The claim on the online around start-up, where the trigger makes one.
    bool (StartUpOnline::*claim)();
    const char *claimedAlready;
    const char *sending;
};

const char *const heldUntilSaved =
    "nothing sent until the choice is saved, as this file was not read in full:";

GateTexts textsFor(RegistrationTrigger trigger)
{
    switch (trigger) {
    case RegistrationTrigger::StartUp:
        return {"network disconnected at application start",
                "network connected at application start, nothing sent until a choice is "
                "confirmed, as this file was not read in full:",
                &StartUpOnline::claimForStartUp,
                "network connected at application start, already checked as the network came up",
                "network connected at application start, check send info now."};
    case RegistrationTrigger::OnlineChange:
        return {"network disconnected",
                "network connected, nothing sent until a choice is confirmed, as this file was "
                "not read in full:",
                &StartUpOnline::claimForOnlineChange,
                "network connected, already checked at application start",
                "network connected, check send info now"};
    case RegistrationTrigger::PrinterChosen:
        return {"printer url confirmed but network disconnected", heldUntilSaved, nullptr, nullptr,
                nullptr};
    case RegistrationTrigger::SignedOut:
        return {"username removed but network disconnected", heldUntilSaved, nullptr, nullptr,
                nullptr};
    case RegistrationTrigger::SignedIn:
        return {"userinfo signed in but network disconnected", heldUntilSaved, nullptr, nullptr,
                nullptr};
    }
    Q_UNREACHABLE();
}

} // namespace

void registerIfAllowed(const FlowContext &context, RegistrationTrigger trigger)
{
    registerIfAllowed(context, trigger, context.onlineState->isOnline());
}

void registerIfAllowed(const FlowContext &context, RegistrationTrigger trigger, bool online)
{
    const GateTexts texts = textsFor(trigger);
    if (!online) {
        qInfo() << texts.offline;
        return;
    }
    // Nothing is sent on a half-read file until a choice the user confirmed has been saved
    // with all the file held.
    const QString unread = context.settings->fileNotReadInFull();
    if (!unread.isEmpty()) {
        qInfo() << texts.held << unread;
        return;
    }
    if (texts.claim != nullptr && !(context.startUpOnline->*texts.claim)()) {
        qInfo() << texts.claimedAlready;
        return;
    }
    if (texts.sending != nullptr)
        qInfo() << texts.sending;
    registerAndShow(*context.values, context.registrations);
}
