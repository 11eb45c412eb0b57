// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/userflow.h"

#include "core/onlinestate.h"
#include "core/secretmemory.h"
#include "core/settingskeys.h"
#include "core/settingsstore.h"
#include "core/signin.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/registrationgate.h"
#include "ui/flows/settingsnotices.h"
#include "ui/notifications/notificationsink.h"

#include <QDebug>
#include <QPair>

UserFlow::UserFlow(UserDialog *dialog, const FlowContext &context)
    : m_dialog(dialog)
    , m_context(context)
{
}

void UserFlow::operator()() const
{
    // From the first key typed into the password field until its last copy is wiped.
    const NoCoreWhileHeld noCore;
    m_dialog->setUsername(m_context.values->currentUser);
    m_dialog->setUsernameLocked(m_context.settings->isLocked(CURRENT_USER));
    const int result = m_dialog->exec();
    QPair<QString, QString> typed;
    if (result == QDialog::Accepted) {
        m_dialog->getUserResult(typed);
        // Apart from the field's memory, which is wiped now; this copy once the sign-in has
        // used it, whichever way the flow goes.
        typed.second = unsharedCopy(typed.second);
    }
    const WipeOnExit wipePassword(typed.second);
    // The hidden dialog lives for the whole run: the password must not stay in it.
    m_dialog->forgetPassword();
    if (result == QDialog::Rejected) {
        qInfo() << "user dialog is cancelled";
        return;
    }
    if (result != QDialog::Accepted) {
        return;
    }

    if (typed.first.isEmpty()) {
        signOut();
    } else if (typed.second.isEmpty()) {
        qInfo() << "empty password!";
    } else {
        signIn(typed.first, typed.second);
    }
}

void UserFlow::signOut() const
{
    qInfo() << "empty username confirmed!";
    SettingsValues &values = *m_context.values;
    if (!m_context.settings->isLocked(CURRENT_USER)) {
        values.currentUser = QString();
    }
    saveSettingsOrTell(*m_context.settings, values, {CURRENT_USER}, m_context.notifications);
    updateMenuActions(m_context.menu, values, MenuChange::CurrentUser);
    registerIfAllowed(m_context, RegistrationTrigger::SignedOut);
}

void UserFlow::signIn(QString username, QString password) const
{
    qInfo() << "confirmed by username: " << username;
    if (!m_context.onlineState->isOnline()) {
        qInfo() << "network disconnected, can not change user now.";
        return;
    }

    SettingsValues &values = *m_context.values;
    NotificationSink *notifications = m_context.notifications;
    const SignInOutcome result = signInOutcome(values.serverUrl, username, password);
    if (result.username.isEmpty()) {
        qInfo() << "sign in for username: " << username
                << " failed. message: " << result.loggedMessage;
        notifications->showMessage(QStringLiteral("Talvik"), result.message, 4000);
        return;
    }

    // The server's form of the name is the one that counts, not what was typed; a locked
    // user stays the administrator's.
    if (!m_context.settings->isLocked(CURRENT_USER)) {
        values.currentUser = result.username;
    }
    updateMenuActions(m_context.menu, values, MenuChange::CurrentUser);
    notifications->showMessage(QStringLiteral("Talvik"), result.message, 4000);
    // After the sign-in's own message, so that a balloon shows this one last.
    saveSettingsOrTell(*m_context.settings, values, {CURRENT_USER}, notifications);

    // The sign-in waited on the network, which may have gone meanwhile.
    registerIfAllowed(m_context, RegistrationTrigger::SignedIn);
}
