// SPDX-License-Identifier: GPL-3.0-or-later
// Where the client's start-up time goes beyond the bare tray program's: each extra part of
// main's start-up, timed on its own under the same display.
#include "core/settingsstore.h"
#include "core/systemonlinestate.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/translationcatalogue.h"
#include "ui/dialogs/userdialog.h"
#include "ui/process/fontconfigwarmup.h"
#include "ui/windows/appicon.h"

#include <DApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QTranslator>
#include <cstdio>

int main(int argc, char *argv[])
{
    // As main() does; here it only shows how much of the reading is left at the first line edit.
    FontConfigWarmUp fontConfig;
    Dtk::Widget::DApplication app(argc, argv);
    QElapsedTimer timer;
    auto report = [&timer](const char *part) {
        std::printf("%-40s %7.2f ms\n", part, timer.nsecsElapsed() / 1e6);
        timer.start();
    };

    timer.start();
    // The bare program makes a menu too: the first widget pays for the style (a menu that is
    // not shown measures no text, so no fonts yet).
    QMenu menu;
    menu.addAction(QStringLiteral("exit"));
    report("first widget (menu), paid by both");

    const QIcon bareIcon(QStringLiteral(":/images/printer.svg"));
    (void)bareIcon.pixmap(QSize(22, 22));
    report("bare program's icon, through plugins");
    // The client's icon draws the same file with Qt SVG, without icon engine plugins.
    const QIcon appIcon = makeAppIcon();
    (void)appIcon.pixmap(QSize(22, 22));
    report("client's icon, drawn at 22 px");

    QTranslator translator;
    loadTranslationCatalogue(translator);
    app.installTranslator(&translator);
    report("translator");

    SystemOnlineState onlineState;
    const bool online = onlineState.isOnline();
    report(online ? "bearer manager + isOnline (online)" : "bearer manager + isOnline (offline)");

    SettingsStore settings;
    const SettingsRead read = settings.read();
    Q_UNUSED(read)
    report("settings file read");

    fontConfig.wait();
    report("waiting for fontconfig's reading");
    {
        // The printer dialog's first line edit lays out its empty text in its constructor,
        // which needs a font engine and so loads the whole font database.
        QLineEdit firstLineEdit;
        report("first QLineEdit: font database");
    }
    PrinterDialog printerDialog;
    report("printer dialog, fonts already loaded");
    UserDialog userDialog;
    report("user dialog");
    PrefDialog prefDialog;
    report("preference dialog");
    return 0;
}
