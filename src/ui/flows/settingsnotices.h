// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told about the settings files: a choice that could not be saved, and a
// file that could not be read, or only in part, at start-up.
#pragma once

#include <QString>
#include <QStringList>

class NotificationSink;
class SettingsStore;
struct SettingsRead;
struct SettingsValues;

// Saves the user's choice of `keys` (none: only what is still due). When that fails the user
// hears it once, for this choice: it holds until exit but could not be saved.
void saveSettingsOrTell(SettingsStore &settings, const SettingsValues &values,
                        const QStringList &keys, NotificationSink *notifications);

// Tells the user about each file that exists but was not read in full at start-up: the
// machine-wide one first, the user's own last, so that a balloon that shows one message
// shows the user's.
void tellSettingsReadProblems(NotificationSink *notifications, const SettingsRead &read);
