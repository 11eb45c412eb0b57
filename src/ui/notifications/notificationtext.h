// SPDX-License-Identifier: GPL-3.0-or-later
// How much of a message a notification shows, wherever it is shown.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// What is shown of one message: a few lines of the client's own window. A message cut there
// ends in an ellipsis.
struct NotificationText
{
    // The lines as the window shows them, without the message's own line breaks.
    QStringList lines;
    // The same text as one string, for a notification service, Qt's balloon and screen
    // readers: the message's own line breaks kept, none added where a line wraps.
    QString text;
};

// Lays out `message` in lines `width` pixels wide in `font`, and keeps at most `maxLines` of
// them. Only the start of a long message is looked at, so that a message of any size costs
// about the same.
NotificationText notificationText(const QString &message, const QFont &font, int width,
                                  int maxLines);

// The bound every notification of the client keeps to: the width of the text in its own
// window, in pixels, and how many lines of it are shown.
int notificationTextWidth();
int notificationTextLines();

// The message bounded so, in the font a label of the application has.
NotificationText boundedNotificationText(const QString &message);
