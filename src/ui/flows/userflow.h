// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settingsstore.h"

class NotificationSink;
class OnlineState;
class QAction;
class RegistrationSink;
class UserDialog;

// The user action: signs out, or signs in at the server and registers the confirmed name.
class UserFlow
{
public:
    UserFlow(UserDialog *dialog, NotificationSink *notifications, QAction *userAction,
             OnlineState *onlineState, SettingsValues &values, SettingsStore &settings,
             RegistrationSink *registrations = nullptr);

    void operator()() const;

private:
    void signOut() const;
    void signIn(QString username, QString password) const;
    void registerCurrentUser() const;

    UserDialog *m_dialog;
    NotificationSink *m_notifications;
    QAction *m_userAction;
    OnlineState *m_onlineState;
    SettingsValues *m_values;
    SettingsStore *m_settings;
    RegistrationSink *m_registrations;
};
