// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/windows/typingstart.h"

#include <QDialog>
#include <QPair>
#include <QString>

class QLineEdit;

// User name and password for signing in; an empty user name signs out.
class UserDialog : public QDialog, public TypingStart
{
public:
    explicit UserDialog(QWidget *parent = nullptr);
    ~UserDialog() override;

    // Also empties the password field, so an earlier password is never shown again.
    void setUsername(QString username);
    void getUserResult(QPair<QString, QString> &result);
    // The administrator set the user: the name is shown read-only, with a tooltip saying so;
    // the password can still be typed to sign in under that name.
    void setUsernameLocked(bool locked);
    // Empties the password field, after overwriting the memory that held its text, and drops
    // its undo history, which holds every character typed into it: the dialog is reused for
    // the whole run. getUserResult()'s password shares that memory: take a copy of its own
    // (unsharedCopy()) before.
    void forgetPassword();
    // The length up to which a password is typed into memory that is never moved.
    static int passwordRoom();

    // The user name when it is empty; otherwise the password, so that a pre-filled name stays
    // and typing the password and Return signs in.
    QWidget *typingStart() const override;

private:
    QLineEdit *m_usernameEdit;
    QLineEdit *m_passwordEdit;
};
