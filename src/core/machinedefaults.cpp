// SPDX-License-Identifier: GPL-3.0-or-later
#include "machinedefaults.h"

#include "settingskeys.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// Finds the machine-wide INI file and lets its values stand in for keys the user's settings lack.
// machineDefaultsFilePath() picks the file and MachineDefaults::readFile() turns it into a set of
// values, which installMachineDefaults() can keep for later callers. readSettingsValues() asks the
// user's settings first and the given defaults second, key by key. A file that fails a check is
// logged and gives an empty set, so callers need no error path.
const QString MACHINE_DEFAULTS_FILE_NAME = QStringLiteral("talvikclient.ini");

// The one instance behind installMachineDefaults() and installedMachineDefaults(). As a
// function-local static it is built on first use, and is empty until something is installed.
MachineDefaults &machineDefaultsInUse()
{
    static MachineDefaults defaults;
    return defaults;
}

void logIgnored(const QString &path, const QString &reason)
{
    qInfo() << "machine-wide defaults ignored:" << path << reason;
}

} // namespace

QStringList machineConfigDirs()
{
    const QString variable = QFile::decodeName(qgetenv("XDG_CONFIG_DIRS"));
    if (variable.isEmpty())
        return {QStringLiteral("/etc/xdg")};
    // Relative entries are invalid in this variable and are skipped, as other programs do.
    QStringList dirs;
    const QStringList entries = variable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (QDir::isAbsolutePath(entry))
            dirs.append(entry);
    }
    return dirs;
}

QString machineDefaultsFilePath()
{
    const QStringList dirs = machineConfigDirs();
    for (const QString &dir : dirs) {
        const QString path = QDir(dir).filePath(MACHINE_DEFAULTS_FILE_NAME);
        // The first existing path wins whatever it is; if readFile() then rejects it, later
        // directories are not tried.
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

MachineDefaults MachineDefaults::readFile(const QString &path)
{
    MachineDefaults defaults;
    if (path.isEmpty())
        return defaults;

    // A pipe or a device in its place would block or never end the read at start-up.
    if (!QFileInfo(path).isFile()) {
        logIgnored(path, QStringLiteral("not a regular file"));
        return defaults;
    }
    // QSettings would read an unreadable file as an empty one; ask first, for the reason.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        logIgnored(path, probe.errorString());
        return defaults;
    }
    probe.close();

    const QSettings settings(path, QSettings::IniFormat);
    // QSettings parses the file while it is constructed, so status() can be checked before a key
    // is read.
    if (settings.status() == QSettings::FormatError) {
        logIgnored(path, QStringLiteral("not in INI format"));
        return defaults;
    }
    if (settings.status() == QSettings::AccessError) {
        logIgnored(path, QStringLiteral("cannot be read"));
        return defaults;
    }
    // Other keys in the file are dropped. The contains() test keeps a key with an empty value
    // apart from a missing one.
    for (const QString &key : {TARGET_PRINTER, CURRENT_USER, SERVER_URL, DIRECT_INFO}) {
        if (settings.contains(key))
            defaults.m_values.insert(key, readSettingsValue(settings, key));
    }
    return defaults;
}

bool MachineDefaults::contains(const QString &key) const
{
    return m_values.contains(key);
}

// A missing key gives an empty text, just like a key stored empty; contains() tells them apart.
QString MachineDefaults::value(const QString &key) const
{
    return m_values.value(key);
}

QString readSettingsValue(const QSettings &settings, const QString &key,
                          const MachineDefaults &defaults)
{
    if (!settings.contains(key) && defaults.contains(key))
        return defaults.value(key);
    // Also reached when neither side has the key.
    return readSettingsValue(settings, key);
}

SettingsValues readSettingsValues(const QSettings &settings, const MachineDefaults &defaults)
{
    SettingsValues values;
    values.targetPrinter = readSettingsValue(settings, TARGET_PRINTER, defaults);
    values.currentUser = readSettingsValue(settings, CURRENT_USER, defaults);
    values.serverUrl = readSettingsValue(settings, SERVER_URL, defaults);
    values.directInfo = readSettingsValue(settings, DIRECT_INFO, defaults);
    return values;
}

void installMachineDefaults(const MachineDefaults &defaults)
{
    machineDefaultsInUse() = defaults;
}

// The reference is to the shared instance, so a later install changes what its holder sees.
const MachineDefaults &installedMachineDefaults()
{
    return machineDefaultsInUse();
}
