// SPDX-License-Identifier: GPL-3.0-or-later
// A field whose value the administrator set: shown, not changeable, and saying so.
#pragma once

#include <QString>

class QWidget;

// The tooltip of such a field, in the catalogue's words.
QString lockedFieldToolTip();

// Locks a field (a line edit becomes read-only, a check box disabled) with that tooltip, or
// gives it back to the user without one.
void setFieldLocked(QWidget *field, bool locked);
