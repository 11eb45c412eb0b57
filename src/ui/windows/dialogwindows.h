// SPDX-License-Identifier: GPL-3.0-or-later
// Which window rules every dialog of the client follows on this desktop, installed at once.
#pragma once

class QApplication;

// Installs on the application, for every dialog it will show: where typing starts as it opens
// (OpeningFocus), the focus it gets back when it comes to the front again (ReturningFocus),
// the place it opens again at (DialogPlacement), and, on Wayland only, the fixed size that
// keeps it floating (FloatingDialogs). Owned by the application.
void installDialogWindowRules(QApplication &app);
