// SPDX-License-Identifier: GPL-3.0-or-later
// The root window's StructureNotify events, which Qt needs to see a tray that starts later.
#include "ui/tray/rootwindowevents.h"

#include <QX11Info>
#include <cstdlib>
#include <xcb/xcb.h>

void selectRootWindowStructureEvents()
{
    if (!QX11Info::isPlatformX11()) {
        return;
    }
    xcb_connection_t *connection = QX11Info::connection();
    const xcb_window_t root = QX11Info::appRootWindow();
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
