// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsstore.h"

#include "settingskeys.h"

#include <QSettings>
#include <QVariant>

QString settingsFilePath()
{
    QByteArray user = qgetenv("USER");
    const int nul = user.indexOf('\0');
    if (nul >= 0)
        user.truncate(nul);
    return QStringLiteral("/home/") + QString::fromUtf8(user) +
           QStringLiteral("/.config/talvikclient.ini");
}

QString readSettingsValue(const QSettings &settings, const QString &key)
{
    return settings.value(key, QVariant(QStringLiteral(""))).toString();
}

void writeSettingsValue(QSettings &settings, const QString &key, const QString &value)
{
    settings.setValue(key, QVariant(value));
}

SettingsValues readSettingsValues(const QSettings &settings)
{
    SettingsValues values;
    values.targetPrinter = readSettingsValue(settings, TARGET_PRINTER);
    values.currentUser = readSettingsValue(settings, CURRENT_USER);
    values.serverUrl = readSettingsValue(settings, SERVER_URL);
    values.directInfo = readSettingsValue(settings, DIRECT_INFO);
    return values;
}
