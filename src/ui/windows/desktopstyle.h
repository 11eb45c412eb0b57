// SPDX-License-Identifier: GPL-3.0-or-later
// The widget style of the client's windows.
#pragma once

#include <QString>
#include <QStringList>

// What decides the style once the application object stands.
struct StyleObservations
{
    QString current;         // the style the application object left, e.g. "chameleon"
    bool deepinTheme;        // Deepin's platform theme is loaded
    bool deepinDesktop;      // the desktop is Deepin's
    QString styleOverride;   // -style or QT_STYLE_OVERRIDE, empty when neither is given
    QStringList themeStyles; // the platform theme's styles, its preferred first
    QStringList available;   // the styles this machine has
};

// DTK sets Deepin's chameleon style on every desktop, but that style draws a ticked check box
// from an icon that only Deepin's platform theme provides: elsewhere the box vanishes once it
// is ticked. Outside Deepin's theme and desktop the client's windows take the style Qt would
// have chosen: the user's override, else the platform theme's first style that this machine
// has, else Fusion. Empty: the style stays as it is.
QString desktopStyleFor(const StyleObservations &seen);

// Applies desktopStyleFor() to the application, after the DTK application object is made and
// before the first widget.
void applyDesktopStyle();
