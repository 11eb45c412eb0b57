// SPDX-License-Identifier: GPL-3.0-or-later
// The XEmbed system tray of an X11 screen, as Qt's own tray icon finds it.
#include "ui/tray/xembedtraymanager.h"

#include "ui/tray/x11display.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

// Deepin's platform plugin swaps the virtual tables of Qt's platform objects for its own, which
// the undefined-behaviour sanitizer's type check of these calls takes for a wrong type.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
bool xembedTrayManagerPresent()
{
    if (!displayIsX11()) {
        return false;
    }
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (native == nullptr || screen == nullptr) {
        return false;
    }
    // The same lookup Qt's XEmbed icon makes; it also starts Qt's tracking of the tray.
    return native->nativeResourceForScreen("traywindow", screen) != nullptr;
}

#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
void connectXEmbedTrayManagerChanged(QObject *receiver, const char *slot)
{
    if (!displayIsX11()) {
        return;
    }
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    // The signal belongs to the xcb plugin's native interface: looked up before connecting,
    // so that no other plugin gets a warning about it.
    if (native == nullptr ||
        native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") < 0) {
        return;
    }
    QObject::connect(native, SIGNAL(systemTrayWindowChanged(QScreen *)), receiver, slot);
}
