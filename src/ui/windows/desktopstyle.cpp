// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/desktopstyle.h"

#include <DGuiApplicationHelper>
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QtGui/private/qguiapplication_p.h>
#include <QtWidgets/private/qapplication_p.h>
#include <qpa/qplatformtheme.h>

namespace {

// Picks a widget style from a snapshot of the running application and sets it only when the pick
// is not empty. applyDesktopStyle() gathers the snapshot from Qt and DTK; desktopStyleFor()
// decides from that snapshot alone, so it can be called without an application object. Style names
// are compared without regard to case.
const QString chameleon = QStringLiteral("chameleon");

// Returns the key as the list spells it, so "fusion" finds "Fusion"; a null string means no match.
QString availableNamed(const QStringList &available, const QString &name)
{
    for (const QString &key : available) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return key;
    }
    return QString();
}

} // namespace

QString desktopStyleFor(const StyleObservations &seen)
{
    if (seen.current.compare(chameleon, Qt::CaseInsensitive) != 0 || seen.deepinTheme ||
        seen.deepinDesktop) {
        return QString();
    }
    if (!seen.styleOverride.isEmpty()) {
        // Asked for by name, chameleon included, it stays the user's choice.
        const QString named = availableNamed(seen.available, seen.styleOverride);
        // An override this machine lacks falls through to the theme's styles, as if none were
        // given.
        if (!named.isEmpty())
            return named.compare(chameleon, Qt::CaseInsensitive) == 0 ? QString() : named;
    }
    for (const QString &style : seen.themeStyles) {
        // Skipped even when available, as it is the style being replaced.
        if (style.compare(chameleon, Qt::CaseInsensitive) == 0)
            continue;
        const QString named = availableNamed(seen.available, style);
        if (!named.isEmpty())
            return named;
    }
    return QStringLiteral("Fusion");
}

void applyDesktopStyle()
{
    using Dtk::Gui::DGuiApplicationHelper;
    StyleObservations seen;
    seen.current = QApplication::style()->objectName();
    seen.deepinTheme =
        DGuiApplicationHelper::testAttribute(DGuiApplicationHelper::IsDeepinPlatformTheme);
    seen.deepinDesktop =
        DGuiApplicationHelper::testAttribute(DGuiApplicationHelper::IsDeepinEnvironment);
    // What the application object read from -style or QT_STYLE_OVERRIDE before DTK set its own.
    seen.styleOverride = QApplicationPrivate::styleOverride;
    // Without a platform theme the list stays empty, which leaves the override or Fusion.
    if (const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme())
        seen.themeStyles = theme->themeHint(QPlatformTheme::StyleNames).toStringList();
    seen.available = QStyleFactory::keys();
    const QString style = desktopStyleFor(seen);
    if (!style.isEmpty())
        QApplication::setStyle(style);
}
