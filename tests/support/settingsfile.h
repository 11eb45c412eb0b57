// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own settings file, moved into a temporary directory of the test's through USER.
#pragma once

#include "core/settingsstore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The store reads the machine-wide file at `machinePath` only (none when empty), whatever
// the machine itself has.
class SettingsFile
{
public:
    explicit SettingsFile(const QString &machinePath = QString())
    {
        // settingsFilePath() is "/home/" + USER + "/.config/talvikclient.ini".
        qputenv("USER", QByteArray("../") + m_dir.path().mid(1).toUtf8());
        QDir(m_dir.path()).mkpath(QStringLiteral(".config"));
        m_settings.reset(new SettingsStore(path(), machinePath));
    }

    bool isValid() const { return m_dir.isValid(); }
    // The path as the program computes it.
    QString path() const { return settingsFilePath(); }
    // The path it must come to, for checking the computation.
    QString expectedPath() const
    {
        return m_dir.path() + QStringLiteral("/.config/talvikclient.ini");
    }
    SettingsStore &settings() { return *m_settings; }

    // What the file itself holds: the store writes at once.
    bool fileHas(const QString &key)
    {
        return QSettings(expectedPath(), QSettings::IniFormat).contains(key);
    }
    QString fileValue(const QString &key)
    {
        return QSettings(expectedPath(), QSettings::IniFormat).value(key).toString();
    }
    QByteArray bytes()
    {
        QFile file(expectedPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
};
