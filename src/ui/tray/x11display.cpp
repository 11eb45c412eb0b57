// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the program runs on an X11 display.
#include "ui/tray/x11display.h"

#include <QGuiApplication>
#include <QString>

bool displayIsX11()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("dxcb");
}
