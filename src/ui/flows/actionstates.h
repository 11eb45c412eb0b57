// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QAction;

struct ActionStates
{
    bool printerEnabled = false;
    bool userEnabled = false;
};

// Choosing a printer needs a server; signing in also needs a target printer. Only an empty
// text counts as unset: blanks are a value.
ActionStates actionStatesFor(QString serverUrl, QString targetPrinterUrl);
void applyActionStates(ActionStates states, QAction *printerAction, QAction *userAction);
