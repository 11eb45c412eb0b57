// SPDX-License-Identifier: GPL-3.0-or-later
#include "notificationroute.h"

NotificationRoute routeBeforeCall(bool busConnected)
{
    return busConnected ? NotificationRoute::NotificationService : NotificationRoute::Balloon;
}

NotificationRoute routeAfterReply(bool replyIsError)
{
    return replyIsError ? NotificationRoute::Balloon : NotificationRoute::NotificationService;
}

int notificationReplyTimeoutMsecs()
{
    // Long enough for a service the bus starts on demand; a message that is later still
    // would be stale.
    return 5000;
}
