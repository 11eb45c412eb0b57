// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/actionstates.h"

#include "core/labels.h"
#include "core/settingsstore.h"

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

void updateMenuActions(const MenuActions &menu, const SettingsValues &values, MenuChange change)
{
    const bool everything = change == MenuChange::Everything;
    if (everything || change == MenuChange::TargetPrinter)
        menu.printer->setText(makeUpPrinterIp(values.targetPrinter));
    if (everything || change == MenuChange::CurrentUser)
        menu.user->setText(makeUpUsername(values.currentUser));
    if (everything || change == MenuChange::ServerUrl) {
        const ActionStates states = actionStatesFor(values.serverUrl, values.targetPrinter);
        menu.printer->setEnabled(states.printerEnabled);
        menu.user->setEnabled(states.userEnabled);
    }
    if (change == MenuChange::TargetPrinter)
        menu.user->setEnabled(!values.targetPrinter.isEmpty());
}
