// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which way one notification takes, decided again for every message: the desktop's
// notification service when one answers, whatever kind of tray the icon is in; Qt's balloon
// at the tray icon when there is no bus, or the service's answer is an error (none running,
// crashed, broken, or no answer in time).
enum class NotificationRoute
{
    NotificationService,
    Balloon,
};

// Before the call: the service is asked whenever there is a bus to ask it on.
NotificationRoute routeBeforeCall(bool busConnected);
// After the call: replyIsError is true for an error reply, including those the bus makes up
// for a service that is not there, ended during the call, or did not answer in time.
NotificationRoute routeAfterReply(bool replyIsError);

// How long a notification service has to answer before the balloon shows the message instead.
int notificationReplyTimeoutMsecs();
