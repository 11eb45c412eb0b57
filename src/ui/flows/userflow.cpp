// SPDX-License-Identifier: GPL-3.0-or-later
#include "userflow.h"

#include "labels.h"
#include "notificationsink.h"
#include "onlinestate.h"
#include "registrationreport.h"
#include "secretmemory.h"
#include "settingskeys.h"
#include "settingsnotices.h"
#include "signin.h"
#include "userdialog.h"

#include <QAction>
#include <QDebug>
#include <QPair>

UserFlow::UserFlow(UserDialog *dialog, NotificationSink *notifications, QAction *userAction,
                   OnlineState *onlineState, SettingsValues &values, SettingsStore &settings,
                   RegistrationSink *registrations)
    : m_dialog(dialog)
    , m_notifications(notifications)
    , m_userAction(userAction)
    , m_onlineState(onlineState)
    , m_values(&values)
    , m_settings(&settings)
    , m_registrations(registrations)
{
}

void UserFlow::operator()() const
{
    // From the first key typed into the password field until its last copy is wiped.
    const NoCoreWhileHeld noCore;
    m_dialog->setUsername(m_values->currentUser);
    m_dialog->setUsernameLocked(m_settings->isLocked(CURRENT_USER));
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
    if (!m_settings->isLocked(CURRENT_USER)) {
        m_values->currentUser = QString();
    }
    saveSettingsOrTell(*m_settings, *m_values, {CURRENT_USER}, m_notifications);
    m_userAction->setText(makeUpUsername(m_values->currentUser));

    if (m_onlineState->isOnline()) {
        registerCurrentUser();
    } else {
        qInfo() << "username removed but network disconnected";
    }
}

void UserFlow::signIn(QString username, QString password) const
{
    qInfo() << "confirmed by username: " << username;
    if (!m_onlineState->isOnline()) {
        qInfo() << "network disconnected, can not change user now.";
        return;
    }

    const SignInOutcome result = signInOutcome(m_values->serverUrl, username, password);
    if (result.username.isEmpty()) {
        qInfo() << "sign in for username: " << username
                << " failed. message: " << result.loggedMessage;
        m_notifications->showMessage(QStringLiteral("Talvik"), result.message, 4000);
        return;
    }

    // The server's form of the name is the one that counts, not what was typed; a locked
    // user stays the administrator's.
    if (!m_settings->isLocked(CURRENT_USER)) {
        m_values->currentUser = result.username;
    }
    m_userAction->setText(makeUpUsername(m_values->currentUser));
    m_notifications->showMessage(QStringLiteral("Talvik"), result.message, 4000);
    // After the sign-in's own message, so that a balloon shows this one last.
    saveSettingsOrTell(*m_settings, *m_values, {CURRENT_USER}, m_notifications);

    // The sign-in waited on the network, which may have gone meanwhile.
    if (m_onlineState->isOnline()) {
        registerCurrentUser();
    } else {
        qInfo() << "userinfo signed in but network disconnected";
    }
}

void UserFlow::registerCurrentUser() const
{
    if (!choiceMaySend(*m_settings))
        return;
    registerAndShow(*m_values, m_registrations);
}
