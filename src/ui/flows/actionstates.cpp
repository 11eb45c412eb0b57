// SPDX-License-Identifier: GPL-3.0-or-later
#include "actionstates.h"

#include <QAction>

ActionStates actionStatesFor(QString serverUrl, QString targetPrinterUrl)
{
    ActionStates states;
    states.printerEnabled = !serverUrl.isEmpty();
    // A server without a target printer gives true and false; a target printer without a server
    // gives false for both, because this line tests both texts.
    states.userEnabled = !serverUrl.isEmpty() && !targetPrinterUrl.isEmpty();
    return states;
}

void applyActionStates(ActionStates states, QAction *printerAction, QAction *userAction)
{
    printerAction->setEnabled(states.printerEnabled);
    userAction->setEnabled(states.userEnabled);
}
