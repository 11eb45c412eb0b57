// SPDX-License-Identifier: GPL-3.0-or-later
#include "accessibilitybridge.h"
#include "actionstates.h"
#include "appicon.h"
#include "applicationidentity.h"
#include "appreceiver.h"
#include "commandline.h"
#include "desktopnotificationsink.h"
#include "desktoptray.h"
#include "diagnosticsrun.h"
#include "dialogwindows.h"
#include "exitrequest.h"
#include "fontconfigwarmup.h"
#include "labels.h"
#include "networkwatcher.h"
#include "prefdialog.h"
#include "preferenceflow.h"
#include "printerdialog.h"
#include "printerflow.h"
#include "settingsnotices.h"
#include "settingsstore.h"
#include "singleinstance.h"
#include "startupregistration.h"
#include "systemonlinestate.h"
#include "translationcatalogue.h"
#include "userdialog.h"
#include "userflow.h"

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
    Dtk::Widget::DApplication app(argc, argv);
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

    fontConfig.wait();
    auto *printerDialog = new PrinterDialog;
    QObject::connect(printerAction, &QAction::triggered, printerDialog,
                     PrinterFlow(printerDialog, onlineState, userAction, printerAction, values,
                                 settings, notifications, desktopTray));
    printerAction->setText(makeUpPrinterIp(values.targetPrinter));
    trayMenu->addAction(printerAction);

    auto *userDialog = new UserDialog;
    QObject::connect(userAction, &QAction::triggered, userDialog,
                     UserFlow(userDialog, notifications, userAction, onlineState, values, settings,
                              desktopTray));
    userAction->setText(makeUpUsername(values.currentUser));
    trayMenu->addAction(userAction);

    trayMenu->addSeparator();

    auto *prefDialog = new PrefDialog;
    auto *prefAction = new QAction(QCoreApplication::translate("Main", "preference"));
    QObject::connect(
        prefAction, &QAction::triggered, prefDialog,
        PreferenceFlow(prefDialog, values, settings, printerAction, userAction, notifications));
    trayMenu->addAction(prefAction);

    trayMenu->addSeparator();

    ExitRequest exitRequest;
    auto *exitAction = new QAction(QCoreApplication::translate("Main", "exit"));
    QObject::connect(exitAction, &QAction::triggered, &app,
                     [&exitRequest] { exitRequest.request(); });
    trayMenu->addAction(exitAction);

    applyActionStates(actionStatesFor(values.serverUrl, values.targetPrinter), printerAction,
                      userAction);

    trayIcon->setContextMenu(trayMenu);
    desktopTray->show();
    tellSettingsReadProblems(notifications, read);

    QObject::connect(onlineState, &OnlineState::onlineStateChanged, trayMenu,
                     NetworkWatcher(values, settings, desktopTray));
    runStartUpRegistration(onlineState, values, settings, desktopTray);

    // An exit chosen during the start-up wait has already ended that wait's loop.
    const int status = exitRequest.exec();
    // A choice that could not be saved earlier goes now, if the file takes it.
    settings.write(values, {});
    return status;
}
