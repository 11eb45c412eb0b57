// SPDX-License-Identifier: GPL-3.0-or-later
// The logging category of the tray's own decisions.
#include "ui/tray/traylog.h"

// Warnings and above only unless the rules ask for more: the default output stays as it is.
Q_LOGGING_CATEGORY(lcTray, "talvik.tray", QtWarningMsg)
