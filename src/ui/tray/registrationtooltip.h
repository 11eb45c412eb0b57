// SPDX-License-Identifier: GPL-3.0-or-later
// What the tray's tooltip and icon say of the last registration.
#pragma once

#include "core/registrationoutcome.h"

#include <QString>

struct RegistrationToolTip
{
    // "Talvik", never translated.
    QString title;
    // Whether and where this workstation is registered, and for whom, or why not; then the time
    // of the attempt. In the catalogue's words.
    QString text;
    // The attempt failed: the icon carries the mark until an attempt succeeds.
    bool marked = false;
};

RegistrationToolTip registrationToolTip(const RegistrationOutcome &outcome);

// The title and the text in one, for a tray that shows a single text (Qt's icon).
QString singleToolTipText(const RegistrationToolTip &tip);
