// SPDX-License-Identifier: GPL-3.0-or-later
// What the libraries below the client say on standard error by default.
#pragma once

#include <QString>

// The default rules: the debug output of DTK's and Qt's categories (DTK's tray and menu code
// logs at debug level on every start under Wayland) and of the libraries' uncategorised
// qDebug() is off; the client logs at information level only, and its own talvik.* categories
// keep their defaults.
QString libraryLoggingDefaultRules();

// Installs those rules as the application's own, before the application object loads its
// platform plugin. Qt ranks them below QT_LOGGING_CONF and QT_LOGGING_RULES, so whatever the
// user turns on there still comes through.
void quietLibraryDebugOutput();
