// SPDX-License-Identifier: GPL-3.0-or-later
// The XEmbed system tray of an X11 screen, as Qt's own tray icon finds it.
#pragma once

class QObject;

// Whether a tray manager owns the screen's system tray selection; false off X11.
bool xembedTrayManagerPresent();

// Connects the receiver's slot (given with SLOT()) to the start or end of a tray manager on
// X11. Connects nothing elsewhere, where Qt's native interface has no such signal.
void connectXEmbedTrayManagerChanged(QObject *receiver, const char *slot);
