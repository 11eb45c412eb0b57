// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the program runs on an X11 display.
#pragma once

// True under Qt's xcb platform and Deepin's dxcb, which is xcb underneath: only there can an
// XEmbed tray take Qt's icon, and only there do the screen positions a panel sends mean
// anything to the program's windows. False on Wayland and offscreen.
bool displayIsX11();
