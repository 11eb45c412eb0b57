// SPDX-License-Identifier: GPL-3.0-or-later
// What the menu's entries show of the values: their labels and which of them are enabled.
#pragma once

#include <QString>

class QAction;
struct SettingsValues;

struct ActionStates
{
    bool printerEnabled = false;
    bool userEnabled = false;
};

// Choosing a printer needs a server; signing in also needs a target printer. Only an empty
// text counts as unset: blanks are a value.
ActionStates actionStatesFor(QString serverUrl, QString targetPrinterUrl);

// The entries that show the values. The preference and exit entries show none.
struct MenuActions
{
    QAction *printer = nullptr;
    QAction *user = nullptr;
};

// What has just changed, and so what the menu shows anew.
enum class MenuChange
{
    // Start-up: both labels, and both entries by the enabling rule.
    Everything,
    // Both entries by the enabling rule, from the target printer as it is now.
    ServerUrl,
    // The printer's label; the user entry follows the target printer alone, since the printer
    // entry it was chosen from is enabled only while a server is set.
    TargetPrinter,
    // The user's label.
    CurrentUser,
};

// The one place that sets the entries' labels and enabled states.
void updateMenuActions(const MenuActions &menu, const SettingsValues &values, MenuChange change);
