// SPDX-License-Identifier: GPL-3.0-or-later
// Which way one notification takes; decided again for every message.
#pragma once

// The desktop's notification service when one answers, whatever kind of tray the icon is in.
// When none answers (no bus, none running, crashed, broken, or no answer in time) the client
// shows the message itself: in Qt's balloon at the tray icon where that balloon is seen, that
// is, where Qt's XEmbed icon is shown in an XEmbed tray; otherwise (Qt's icon is a
// status-notifier item, whose balloon is another call to the same service, or it is hidden
// behind the client's own item, or there is no tray at all) in a window of the client's own.
enum class NotificationRoute
{
    NotificationService,
    Balloon,
    OwnWindow,
};

// Where a message goes that the service does not show, or that has no bus to go on.
NotificationRoute routeWithoutService(bool balloonSeen);

// How long a notification service has to answer before the client shows the message itself.
int notificationReplyTimeoutMsecs();

// How long a notification service's answer is still heard after that: a service that shows a
// message the client took as its own is told to close it again.
int notificationLateAnswerMsecs();
