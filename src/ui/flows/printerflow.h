// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settingsstore.h"

class NotificationSink;
class OnlineState;
class PrinterDialog;
class QAction;
class RegistrationSink;

// The printer action: chooses the target printer and direct output device, stores them,
// relabels the menu and registers at the new printer.
class PrinterFlow
{
public:
    PrinterFlow(PrinterDialog *dialog, OnlineState *onlineState, QAction *userAction,
                QAction *printerAction, SettingsValues &values, SettingsStore &settings,
                NotificationSink *notifications, RegistrationSink *registrations = nullptr);

    void operator()() const;

private:
    PrinterDialog *m_dialog;
    OnlineState *m_onlineState;
    QAction *m_userAction;
    QAction *m_printerAction;
    SettingsValues *m_values;
    SettingsStore *m_settings;
    NotificationSink *m_notifications;
    RegistrationSink *m_registrations;
};
