// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/flows/flowcontext.h"

#include <QString>

class UserDialog;

// The user action: signs out, or signs in at the server and registers the confirmed name.
class UserFlow
{
public:
    UserFlow(UserDialog *dialog, const FlowContext &context);

    void operator()() const;

private:
    void signOut() const;
    void signIn(QString username, QString password) const;

    UserDialog *m_dialog;
    FlowContext m_context;
};
