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

// Under Deepin's dxcb the native interface is a class of that plugin, whose type information
// stays inside it: the undefined-behaviour sanitizer's check of the object's dynamic type then
// cannot see that it derives from QPlatformNativeInterface, and stops the program. The call is
// the one Qt 5's X11 Extras made, uninstrumented, inside its own library.
__attribute__((no_sanitize("vptr"))) void *x11Resource(const char *name)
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
