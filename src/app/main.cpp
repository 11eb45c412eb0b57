// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingsstore.h"
#include "core/systemonlinestate.h"
#include "ui/diagnostics/diagnosticsrun.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/translationcatalogue.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/actionstates.h"
#include "ui/flows/exitrequest.h"
#include "ui/flows/flowcontext.h"
#include "ui/flows/onlinechangeregistration.h"
#include "ui/flows/preferenceflow.h"
#include "ui/flows/printerflow.h"
#include "ui/flows/settingsnotices.h"
#include "ui/flows/startuponline.h"
#include "ui/flows/startupregistration.h"
#include "ui/flows/userflow.h"
#include "ui/notifications/desktopnotificationsink.h"
#include "ui/process/accessibilitybridge.h"
#include "ui/process/commandline.h"
#include "ui/process/dtkconfigbackend.h"
#include "ui/process/fontconfigwarmup.h"
#include "ui/process/libraryloggingdefaults.h"
#include "ui/process/singleinstance.h"
#include "ui/process/terminationsignals.h"
#include "ui/tray/appreceiver.h"
#include "ui/tray/desktoptray.h"
#include "ui/windows/appicon.h"
#include "ui/windows/applicationidentity.h"
#include "ui/windows/desktopstyle.h"
#include "ui/windows/dialogwindows.h"

#include <DApplication>
#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTranslator>

int main(int argc, char *argv[])
{
    // Before any application object: these must work where no display can be opened.
    const CommandLine commandLine = readCommandLine(commandLineArguments(argc, argv));
    if (commandLine.action == CommandLineAction::Diagnostics) {
        runDiagnostics(argc, argv);
    }
    if (commandLine.action != CommandLineAction::StartClient) {
        return answerCommandLine(argc, argv, commandLine);
    }

    // The screen's DPI scales the dialogs and the icon under every integration, not only
    // under Deepin's, which scales by itself; sizes stay in logical pixels.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0) // always on in Qt 6
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
#endif
    nameProgramForDtk();
    chooseDtkConfigBackend();
    // Started at every login, the client writes nothing to the journal that is not its own.
    quietLibraryDebugOutput();
    Dtk::Widget::DApplication app(argc, argv);
    // Before the first widget: DTK's own style draws no ticked check box outside Deepin.
    applyDesktopStyle();
    // Runs beside everything up to the dialogs, which are the first to need fonts. It starts
    // only now because fontconfig reads the environment, and until here the application
    // object and its platform plugin still add variables to it (DTK empties QT_QPA_PLATFORM,
    // Deepin's plugin sets its own), which can move the whole environment under a reader.
    FontConfigWarmUp fontConfig;
    startAccessibilityBridge();

    // One icon for the product, the tray and the notifications.
    const QIcon appIcon = makeAppIcon();
    applyApplicationIdentity(app, appIcon);
    if (!claimSingleInstance(QStringLiteral("talvik-client"))) {
        return 0;
    }
    app.setQuitOnLastWindowClosed(false);
    installDialogWindowRules(app);

    // The catalogue is optional: without it the keys themselves are shown.
    QTranslator translator;
    loadTranslationCatalogue(translator);
    app.installTranslator(&translator);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Talvik"));

    auto *trayIcon = new QSystemTrayIcon(appIcon);
    trayIcon->setToolTip(QStringLiteral("Talvik"));
    auto *desktopTray = new DesktopTray(trayIcon);
    auto *receiver = new AppReceiver;
    QObject::connect(desktopTray, &DesktopTray::activated, receiver, &AppReceiver::onActivated);
    // Qt's balloon is seen only at its XEmbed icon, shown in an XEmbed tray; Qt's own item
    // passes it to the same notification service, and a hidden icon shows nothing.
    auto *notifications = new DesktopNotificationSink(
        trayIcon, appIcon, [desktopTray] { return desktopTray->qtIconDockedByXEmbed(); });

    auto *onlineState = new SystemOnlineState;

    // The user's file, and what the administrator set for the keys it lacks.
    SettingsStore settings;
    const SettingsRead read = settings.read();
    SettingsValues values = read.values;

    auto *trayMenu = new QMenu(QStringLiteral("Talvik"));
    auto *printerAction = new QAction;
    auto *userAction = new QAction;

    // What the flows share, by name: all of it lives until the process ends.
    StartUpOnline startUpOnline;
    FlowContext context;
    context.values = &values;
    context.settings = &settings;
    context.onlineState = onlineState;
    context.notifications = notifications;
    context.registrations = desktopTray;
    context.startUpOnline = &startUpOnline;
    context.menu.printer = printerAction;
    context.menu.user = userAction;

    fontConfig.wait();
    auto *printerDialog = new PrinterDialog;
    QObject::connect(printerAction, &QAction::triggered, printerDialog,
                     PrinterFlow(printerDialog, context));
    trayMenu->addAction(printerAction);

    auto *userDialog = new UserDialog;
    QObject::connect(userAction, &QAction::triggered, userDialog, UserFlow(userDialog, context));
    trayMenu->addAction(userAction);

    trayMenu->addSeparator();

    auto *prefDialog = new PrefDialog;
    auto *prefAction = new QAction(QCoreApplication::translate("Main", "preference"));
    QObject::connect(prefAction, &QAction::triggered, prefDialog,
                     PreferenceFlow(prefDialog, context));
    trayMenu->addAction(prefAction);

    trayMenu->addSeparator();

    ExitRequest exitRequest;
    // The session manager ends the client at logout: as the menu's exit does, from here on,
    // where the first choice can be made.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app,
                     [&exitRequest] { exitRequest.request(); });
    auto *exitAction = new QAction(QCoreApplication::translate("Main", "exit"));
    QObject::connect(exitAction, &QAction::triggered, &app,
                     [&exitRequest] { exitRequest.request(); });
    trayMenu->addAction(exitAction);

    updateMenuActions(context.menu, values, MenuChange::Everything);

    trayIcon->setContextMenu(trayMenu);
    desktopTray->show();
    tellSettingsReadProblems(notifications, read);

    QObject::connect(onlineState, &OnlineState::onlineStateChanged, trayMenu,
                     OnlineChangeRegistration(context));
    runStartUpRegistration(context);

    // An exit chosen during the start-up wait has already ended that wait's loop.
    const int status = exitRequest.exec();
    // A choice that could not be saved earlier goes now, if the file takes it.
    settings.write(values, {});
    return status;
}
