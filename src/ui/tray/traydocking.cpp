// SPDX-License-Identifier: GPL-3.0-or-later
#include "traydocking.h"

#include <QX11Info>
#include <QtGlobal>
#include <cstdlib>
#include <xcb/xcb.h>

void keepTrayIconDocked(QSystemTrayIcon *trayIcon)
{
    Q_UNUSED(trayIcon)
    if (!QX11Info::isPlatformX11()) {
        return;
    }
    // DApplication narrows the root window's event mask to PropertyChange. Qt learns of a tray
    // host that starts (or restarts) later only from the MANAGER message sent to the root with
    // StructureNotify, so that bit has to be selected again; the other bits stay as they are.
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
