// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The host part of a target printer URL, or the translation of "none".
QString splitIP(QString targetPrinterUrl);
QString makeUpPrinterIp(QString targetPrinterUrl);
QString makeUpUsername(QString currentUser);
// The translation of "none", which the menu shows for a printer or user not chosen.
QString noneLabel();
