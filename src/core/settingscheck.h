// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QSettings;

// At start-up, right after `settings` read its file: why that file exists but cannot be read
// (permissions, a directory in its place, a format the library cannot parse), after one log
// line naming the file and the reason. Empty when it was read, or when there is none yet.
QString checkSettingsReadable(const QSettings &settings);

// Writes everything pending to the file now and checks that it got there. Empty when it did;
// otherwise the reason, after one log line naming the file and the reason. Values that could
// not be saved stay pending and go with the next save that succeeds.
QString saveSettings(QSettings &settings);
