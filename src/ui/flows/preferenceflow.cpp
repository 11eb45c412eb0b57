// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferenceflow.h"

#include "actionstates.h"
#include "prefdialog.h"
#include "settingskeys.h"
#include "settingsnotices.h"

#include <QDebug>

PreferenceFlow::PreferenceFlow(PrefDialog *dialog, SettingsValues &values, SettingsStore &settings,
                               QAction *printerAction, QAction *userAction,
                               NotificationSink *notifications)
    : m_dialog(dialog)
    , m_values(&values)
    , m_settings(&settings)
    , m_printerAction(printerAction)
    , m_userAction(userAction)
    , m_notifications(notifications)
{
}

void PreferenceFlow::operator()() const
{
    m_dialog->setServerUrl(m_values->serverUrl);
    const bool locked = m_settings->isLocked(SERVER_URL);
    m_dialog->setServerUrlLocked(locked);
    const int result = m_dialog->exec();
    if (result == QDialog::Rejected) {
        qInfo() << "pref dialog is cancelled.";
        return;
    }
    if (result != QDialog::Accepted) {
        return;
    }

    // A locked value stays the administrator's; accepting still confirms the choices made.
    if (!locked) {
        QString serverUrl;
        m_dialog->getServerUrlResult(serverUrl);
        m_values->serverUrl = serverUrl;
    }
    saveSettingsOrTell(*m_settings, *m_values, {SERVER_URL}, m_notifications);

    // The target printer may have been chosen since start-up: decide from the current one.
    applyActionStates(actionStatesFor(m_values->serverUrl, m_values->targetPrinter),
                      m_printerAction, m_userAction);
}
