// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPair>
#include <QString>

// (confirmed user name, message); the name is empty on any failure.
QPair<QString, QString> signIn(QString serverUrl, QString username, QString password);
