// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's AT-SPI bridge, started early and kept from setting itself up before it is connected.
#include "ui/process/accessibilitybridge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

// The integration is a class of the platform plugin, which exports no type information for
// the undefined-behaviour sanitizer's check of this virtual call; the object is Qt's own.
#if defined(__GNUC__)
__attribute__((no_sanitize("vptr")))
#endif
QPlatformAccessibility *
platformAccessibility()
{
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    return integration != nullptr ? integration->accessibility() : nullptr;
}

} // namespace

void startAccessibilityBridge()
{
    // Made on first use; its own connection to the accessibility bus is named "a11y".
    QPlatformAccessibility *accessibility = platformAccessibility();
    if (QDBusConnection(QStringLiteral("a11y")).isConnected()) {
        return;
    }
    // Qt's AT-SPI bridge is a QObject; a platform without one has the plain base class.
    auto *bridge = dynamic_cast<QObject *>(accessibility);
    if (bridge == nullptr) {
        return;
    }
    // Nothing else is queued for the bridge yet: the event loop has not run since it was made.
    // The address's answer, queued for the bridge's connection object, stays and connects it.
    QCoreApplication::removePostedEvents(bridge, QEvent::MetaCall);
}
