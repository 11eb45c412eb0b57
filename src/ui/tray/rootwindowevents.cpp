// SPDX-License-Identifier: GPL-3.0-or-later
// The root window's StructureNotify events, which Qt needs to see a tray that starts later.
#include "ui/tray/rootwindowevents.h"

#include "ui/tray/x11display.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

void selectRootWindowStructureEvents()
{
    // Qt's own xcb platform only, as always: Deepin's dxcb tracks the tray by itself.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    xcb_connection_t *connection = x11Connection();
    const xcb_window_t root = x11RootWindow();
    if (connection == nullptr || root == 0) {
        return;
    }
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, root), nullptr);
    if (attributes == nullptr) {
        return;
    }
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attributes);
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}
