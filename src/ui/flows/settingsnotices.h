// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class NotificationSink;
class QSettings;

// Saves the settings now. When that fails the user hears it once, for this choice: it holds
// until exit but could not be saved.
void saveSettingsOrTell(QSettings &settings, NotificationSink *notifications);

// Tells the user that the settings file could not be read and the client starts without it.
void tellSettingsUnreadable(NotificationSink *notifications, const QString &path,
                            const QString &reason);
