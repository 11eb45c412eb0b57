// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the program runs on an X11 display.
#pragma once

#include <xcb/xcb.h>

// True under Qt's xcb platform and Deepin's dxcb, which is xcb underneath: only there can an
// XEmbed tray take Qt's icon, and only there do the screen positions a panel sends mean
// anything to the program's windows. False on Wayland and offscreen.
bool displayIsX11();

// The X connection and root window of Qt's xcb platform (what Qt 5's X11 Extras answered; Qt 6
// has no such module), read from the platform's native interface in both. Null and 0 off X11.
xcb_connection_t *x11Connection();
xcb_window_t x11RootWindow();
