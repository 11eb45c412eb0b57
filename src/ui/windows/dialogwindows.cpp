// SPDX-License-Identifier: GPL-3.0-or-later
// Which window rules every dialog follows, installed on the application.
#include "ui/windows/dialogwindows.h"

#include "ui/windows/dialogplacement.h"
#include "ui/windows/floatingdialogs.h"
#include "ui/windows/openingfocus.h"
#include "ui/windows/returningfocus.h"

#include <QApplication>

// Installs the dialogs' event filters on the application. Qt asks the filter installed last first,
// but each of them returns false, so none hides an event from the others or from the dialog.
void installDialogWindowRules(QApplication &app)
{
    app.installEventFilter(new OpeningFocus(&app));
    app.installEventFilter(new ReturningFocus(&app));
    app.installEventFilter(new DialogPlacement(&app));
    if (needsFixedSizeDialogs(QGuiApplication::platformName())) {
        app.installEventFilter(new FloatingDialogs(&app));
    }
}
