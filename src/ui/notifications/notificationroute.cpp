// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notifications/notificationroute.h"

NotificationRoute routeWithoutService(bool balloonSeen)
{
    return balloonSeen ? NotificationRoute::Balloon : NotificationRoute::OwnWindow;
}

int notificationReplyTimeoutMsecs()
{
    // Long enough for a service the bus starts on demand; a message that is later still
    // would be stale.
    return 5000;
}

int notificationLateAnswerMsecs()
{
    // D-Bus's own default time for an answer.
    return 25000;
}
