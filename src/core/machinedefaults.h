// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settingsstore.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QSettings;

// The directories searched for the machine-wide file: the absolute entries of
// $XDG_CONFIG_DIRS in order, or "/etc/xdg" when the variable is unset or empty.
QStringList machineConfigDirs();

// "talvikclient.ini" in the first of those directories that has one; empty when none has.
QString machineDefaultsFilePath();

// What an administrator set once for every user of the workstation, in the same keys and
// format as the user's own file. Only the keys the file has are held.
class MachineDefaults
{
public:
    MachineDefaults() = default;

    // An empty path gives no defaults. A file that cannot be read or parsed is logged once
    // and gives no defaults either. Nothing is ever written to it.
    static MachineDefaults readFile(const QString &path);

    bool contains(const QString &key) const;
    QString value(const QString &key) const;

private:
    QHash<QString, QString> m_values;
};

// A key the user's file has wins, even when its value is empty; otherwise the machine-wide
// value, otherwise the empty text.
QString readSettingsValue(const QSettings &settings, const QString &key,
                          const MachineDefaults &defaults);
SettingsValues readSettingsValues(const QSettings &settings, const MachineDefaults &defaults);

// The defaults read at start-up, kept for the readers that open the user's file again during
// the run (the device list asks for the server URL each time it is made). GUI thread only.
void installMachineDefaults(const MachineDefaults &defaults);
const MachineDefaults &installedMachineDefaults();
