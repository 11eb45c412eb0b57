// SPDX-License-Identifier: GPL-3.0-or-later
// The log category of the notifications' way to the user.
#pragma once

#include <QLoggingCategory>

// "talvik.notifications": which way each message took, and why the client showed it itself.
// Its information lines are off by default (QT_LOGGING_RULES="talvik.notifications.info=true"
// turns them on).
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
