// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/notifications/notificationlog.h"

// Defines the category with information lines off until logging rules enable them.
Q_LOGGING_CATEGORY(lcNotifications, "talvik.notifications", QtWarningMsg)
