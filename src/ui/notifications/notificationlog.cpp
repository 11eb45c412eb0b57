// SPDX-License-Identifier: GPL-3.0-or-later
#include "notificationlog.h"

// Defines the notifications' log category, silent below warnings unless logging rules say
// otherwise.
Q_LOGGING_CATEGORY(lcNotifications, "talvik.notifications", QtWarningMsg)
