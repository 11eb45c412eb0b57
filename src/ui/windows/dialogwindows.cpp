// SPDX-License-Identifier: GPL-3.0-or-later
// Which window rules every dialog follows, installed on the application.
#include "dialogwindows.h"

#include "dialogplacement.h"
#include "floatingdialogs.h"
#include "openingfocus.h"
#include "returningfocus.h"

#include <QApplication>

void installDialogWindowRules(QApplication &app)
{
    app.installEventFilter(new OpeningFocus(&app));
    app.installEventFilter(new ReturningFocus(&app));
    app.installEventFilter(new DialogPlacement(&app));
    if (needsFixedSizeDialogs(QGuiApplication::platformName())) {
        app.installEventFilter(new FloatingDialogs(&app));
    }
}
