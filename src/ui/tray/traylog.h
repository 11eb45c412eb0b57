// SPDX-License-Identifier: GPL-3.0-or-later
// The logging category of the tray's own decisions.
#pragma once

#include <QLoggingCategory>

// "talvik.tray": every change of the tray plan with what was observed, and the item's
// registrations. Off by default; QT_LOGGING_RULES="talvik.tray.info=true" turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcTray)
