// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsnotices.h"

#include "notificationsink.h"
#include "settingscheck.h"

#include <QCoreApplication>
#include <QSettings>

void saveSettingsOrTell(QSettings &settings, NotificationSink *notifications)
{
    const QString reason = saveSettings(settings);
    if (reason.isEmpty())
        return;
    notifications->showMessage(
        QStringLiteral("Talvik"),
        QCoreApplication::translate("Main",
                                    "The choice holds until exit but could not be saved to %1: %2")
            .arg(settings.fileName(), reason),
        4000);
}

void tellSettingsUnreadable(NotificationSink *notifications, const QString &path,
                            const QString &reason)
{
    notifications->showMessage(
        QStringLiteral("Talvik"),
        QCoreApplication::translate(
            "Main", "The settings in %1 could not be read: %2. The client starts without them.")
            .arg(path, reason),
        4000);
}
