// SPDX-License-Identifier: GPL-3.0-or-later
// The root window's StructureNotify events, which Qt needs to see a tray that starts later.
#pragma once

// Selects StructureNotify on the root window again, keeping the other bits selected there.
// DApplication narrows the root window's event mask to PropertyChange; Qt learns of an XEmbed
// tray that starts (or restarts) after the program only from the MANAGER message sent to the
// root with StructureNotify, so without this bit Qt's icon never docks under a late tray.
// Nothing off X11.
void selectRootWindowStructureEvents();
