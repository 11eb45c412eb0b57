// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/directprinterinfo.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// Turning reply bodies into results, kept apart from the network so that they can be tested
// and fuzzed on their own. Each writes the same log lines as the operation that uses it.

// "code", or "state" when there is no "code", as an integral JSON number; 0 otherwise.
int replyResultCode(QJsonObject reply);

// The print station's reply: accepted only when "code" is the JSON string "200".
bool registrationAccepted(QString body);

// The sign-in reply as (confirmed user name, message).
QPair<QString, QString> signInResultFromReply(QString body);

// The quota service's reply as the list of devices, in the order listed.
QList<DirectPrinterInfo> directPrintersFromReply(QString body);
