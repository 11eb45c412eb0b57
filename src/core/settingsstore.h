// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QSettings;

// "/home/" + $USER + "/.config/talvikclient.ini". The home directory is deliberately not
// looked up: the print system's tooling expects the file at exactly this place.
QString settingsFilePath();

// A missing key, or one the library cannot read, gives the empty text.
QString readSettingsValue(const QSettings &settings, const QString &key);
void writeSettingsValue(QSettings &settings, const QString &key, const QString &value);

// The program's working copies of the four values; empty means "not set".
struct SettingsValues
{
    QString targetPrinter;
    QString currentUser;
    QString serverUrl;
    QString directInfo;
};

// Reads the four keys in the order target printer, current user, server URL, direct info.
SettingsValues readSettingsValues(const QSettings &settings);
