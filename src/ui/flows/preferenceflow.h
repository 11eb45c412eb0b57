// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settingsstore.h"

class NotificationSink;
class PrefDialog;
class QAction;

// The preference action: edits the server URL and re-applies the action-enabling rule.
class PreferenceFlow
{
public:
    PreferenceFlow(PrefDialog *dialog, SettingsValues &values, SettingsStore &settings,
                   QAction *printerAction, QAction *userAction, NotificationSink *notifications);

    void operator()() const;

private:
    PrefDialog *m_dialog;
    SettingsValues *m_values;
    SettingsStore *m_settings;
    QAction *m_printerAction;
    QAction *m_userAction;
    NotificationSink *m_notifications;
};
