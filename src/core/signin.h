// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPair>
#include <QString>

// (confirmed user name, message); the name is empty on any failure.
QPair<QString, QString> signIn(QString serverUrl, QString username, QString password);

// The same sign-in with the message twice: for the user, the client's own failure texts in
// the catalogue's words; for the log, whose lines are never translated, in English. Both are
// the server's message or the toolkit's error text as they come.
struct SignInOutcome
{
    QString username; // confirmed by the server; empty on any failure
    QString message;
    QString loggedMessage;
};
SignInOutcome signInOutcome(QString serverUrl, QString username, QString password);
