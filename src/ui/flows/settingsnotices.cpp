// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/settingsnotices.h"

#include "core/settingsstore.h"
#include "ui/notifications/notificationsink.h"

#include <QCoreApplication>

namespace {

void tell(NotificationSink *notifications, const QString &text)
{
    notifications->showMessage(QStringLiteral("Talvik"), text, 4000);
}

} // namespace

void saveSettingsOrTell(SettingsStore &settings, const SettingsValues &values,
                        const QStringList &keys, NotificationSink *notifications)
{
    const QString reason = settings.write(values, keys);
    if (reason.isEmpty())
        return;
    // The notice at start-up promised that a confirmed choice lets the client send again.
    if (!settings.fileNotReadInFull().isEmpty()) {
        tell(notifications,
             QCoreApplication::translate(
                 "Main", "The choice holds until exit but could not be saved to %1: %2. Nothing "
                         "is sent to the print station until it is saved.")
                 .arg(settings.fileName(), reason));
        return;
    }
    tell(notifications, QCoreApplication::translate(
                            "Main", "The choice holds until exit but could not be saved to %1: %2")
                            .arg(settings.fileName(), reason));
}

// The two files are judged independently, so one start can give no message, one or two. Within a
// file the states exclude each other, and a state other than Unusable or ReadInPart stays silent.
void tellSettingsReadProblems(NotificationSink *notifications, const SettingsRead &read)
{
    const SettingsFileStatus &site = read.machineFile;
    if (site.state == SettingsFileStatus::Unusable)
        tell(notifications,
             QCoreApplication::translate(
                 "Main", "The machine-wide settings in %1 could not be read: %2. Nothing is sent "
                         "to the print station until you confirm a choice from the menu.")
                 .arg(site.path, site.reason));
    else if (site.state == SettingsFileStatus::ReadInPart)
        tell(notifications,
             QCoreApplication::translate(
                 "Main", "The machine-wide settings in %1 were read in part: %2. Nothing is sent "
                         "to the print station until you confirm a choice from the menu.")
                 .arg(site.path, site.reason));

    // The two texts differ in what the client works with, nothing from this file or the part it
    // could read. Both promise that nothing is sent; runStartUpRegistration() and NetworkWatcher
    // keep that promise by asking fileNotReadInFull() before they register.
    const SettingsFileStatus &own = read.userFile;
    if (own.state == SettingsFileStatus::Unusable)
        tell(notifications,
             QCoreApplication::translate(
                 "Main", "The settings in %1 could not be read: %2. The client starts without "
                         "them and sends nothing to the print station until you confirm a "
                         "choice from the menu.")
                 .arg(own.path, own.reason));
    else if (own.state == SettingsFileStatus::ReadInPart)
        tell(notifications,
             QCoreApplication::translate(
                 "Main", "The settings in %1 were read in part: %2. The client uses what it "
                         "could read and sends nothing to the print station until you confirm "
                         "a choice from the menu.")
                 .arg(own.path, own.reason));
}
