// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the program runs on an X11 display.
#include "ui/tray/x11display.h"

#include <QGuiApplication>
#include <QString>
#include <qpa/qplatformnativeinterface.h>

bool displayIsX11()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("dxcb");
}

namespace {

void *x11Resource(const char *name)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return displayIsX11() && native != nullptr ? native->nativeResourceForIntegration(name)
                                               : nullptr;
}

} // namespace

xcb_connection_t *x11Connection()
{
    return static_cast<xcb_connection_t *>(x11Resource("connection"));
}

xcb_window_t x11RootWindow()
{
    return xcb_window_t(reinterpret_cast<quintptr>(x11Resource("rootwindow")));
}
