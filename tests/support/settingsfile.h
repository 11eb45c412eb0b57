// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own settings file, moved into a temporary directory of the test's through USER.
#pragma once

#include "settingsstore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class SettingsFile
{
public:
    SettingsFile()
    {
        // settingsFilePath() is "/home/" + USER + "/.config/talvikclient.ini".
        qputenv("USER", QByteArray("../") + m_dir.path().mid(1).toUtf8());
        QDir(m_dir.path()).mkpath(QStringLiteral(".config"));
        m_settings.reset(new QSettings(path(), QSettings::IniFormat));
    }

    bool isValid() const { return m_dir.isValid(); }
    // The path as the program computes it.
    QString path() const { return settingsFilePath(); }
    // The path it must come to, for checking the computation.
    QString expectedPath() const
    {
        return m_dir.path() + QStringLiteral("/.config/talvikclient.ini");
    }
    QSettings &settings() { return *m_settings; }

    // What the file itself holds once pending changes are written.
    bool fileHas(const QString &key)
    {
        m_settings->sync();
        return QSettings(expectedPath(), QSettings::IniFormat).contains(key);
    }
    QString fileValue(const QString &key)
    {
        m_settings->sync();
        return QSettings(expectedPath(), QSettings::IniFormat).value(key).toString();
    }
    QByteArray bytes()
    {
        m_settings->sync();
        QFile file(expectedPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
};
