// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/preferenceflow.h"

#include "core/settingskeys.h"
#include "core/settingsstore.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/flows/actionstates.h"
#include "ui/flows/settingsnotices.h"

#include <QDebug>

PreferenceFlow::PreferenceFlow(PrefDialog *dialog, const FlowContext &context)
    : m_dialog(dialog)
    , m_context(context)
{
}

void PreferenceFlow::operator()() const
{
    SettingsValues &values = *m_context.values;
    SettingsStore &settings = *m_context.settings;
    m_dialog->setServerUrl(values.serverUrl);
    const bool locked = settings.isLocked(SERVER_URL);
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
        values.serverUrl = serverUrl;
    }
    saveSettingsOrTell(settings, values, {SERVER_URL}, m_context.notifications);

    // The target printer may have been chosen since start-up: decide from the current one.
    updateMenuActions(m_context.menu, values, MenuChange::ServerUrl);
}
