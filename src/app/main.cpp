// SPDX-License-Identifier: GPL-3.0-or-later
#include "actionstates.h"
#include "appicon.h"
#include "applicationidentity.h"
#include "appreceiver.h"
#include "desktopnotificationsink.h"
#include "dialogplacement.h"
#include "exitrequest.h"
#include "floatingdialogs.h"
#include "fontconfigwarmup.h"
#include "labels.h"
#include "networkwatcher.h"
#include "notificationroute.h"
#include "openingfocus.h"
#include "prefdialog.h"
#include "preferenceflow.h"
#include "printerdialog.h"
#include "printerflow.h"
#include "settingsstore.h"
#include "singleinstance.h"
#include "startupregistration.h"
#include "systemonlinestate.h"
#include "translationcatalogue.h"
#include "traydocking.h"
#include "userdialog.h"
#include "userflow.h"

#include <DApplication>
#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTranslator>

int main(int argc, char *argv[])
{
    // Runs beside everything up to the dialogs, which are the first to need fonts.
    FontConfigWarmUp fontConfig;
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    Dtk::Widget::DApplication app(argc, argv);

    // One icon for the product, the tray and the notifications.
    const QIcon appIcon = makeAppIcon();
    applyApplicationIdentity(app, appIcon);
    if (!claimSingleInstance(QStringLiteral("talvik-client"))) {
        return 0;
    }
    app.setQuitOnLastWindowClosed(false);
    app.installEventFilter(new OpeningFocus(&app));
    app.installEventFilter(new DialogPlacement(&app));
    if (needsFixedSizeDialogs(QGuiApplication::platformName())) {
        app.installEventFilter(new FloatingDialogs(&app));
    }

    // The catalogue is optional: without it the keys themselves are shown.
    QTranslator translator;
    loadTranslationCatalogue(translator);
    app.installTranslator(&translator);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Talvik"));

    // Asked just before the tray icon is made, as Qt asks then which kind of tray it is.
    const NotificationRoute notificationRoute;
    auto *trayIcon = new QSystemTrayIcon(appIcon);
    trayIcon->setToolTip(QStringLiteral("Talvik"));
    auto *receiver = new AppReceiver;
    QObject::connect(trayIcon, &QSystemTrayIcon::activated, receiver, &AppReceiver::onActivated);
    auto *notifications = new DesktopNotificationSink(trayIcon, appIcon, notificationRoute);

    auto *onlineState = new SystemOnlineState;

    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    SettingsValues values = readSettingsValues(settings);

    auto *trayMenu = new QMenu(QStringLiteral("Talvik"));
    auto *printerAction = new QAction;
    auto *userAction = new QAction;

    fontConfig.wait();
    auto *printerDialog = new PrinterDialog;
    QObject::connect(
        printerAction, &QAction::triggered, printerDialog,
        PrinterFlow(printerDialog, onlineState, userAction, printerAction, values, settings));
    printerAction->setText(makeUpPrinterIp(values.targetPrinter));
    trayMenu->addAction(printerAction);

    auto *userDialog = new UserDialog;
    QObject::connect(
        userAction, &QAction::triggered, userDialog,
        UserFlow(userDialog, notifications, userAction, onlineState, values, settings));
    userAction->setText(makeUpUsername(values.currentUser));
    trayMenu->addAction(userAction);

    trayMenu->addSeparator();

    auto *prefDialog = new PrefDialog;
    auto *prefAction = new QAction(QCoreApplication::translate("Main", "preference"));
    QObject::connect(prefAction, &QAction::triggered, prefDialog,
                     PreferenceFlow(prefDialog, values, settings, printerAction, userAction));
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
    trayIcon->show();
    keepTrayIconDocked(trayIcon);

    QObject::connect(onlineState, &OnlineState::onlineStateChanged, trayMenu,
                     NetworkWatcher(values));
    runStartUpRegistration(onlineState, values);

    // An exit chosen during the start-up wait has already ended that wait's loop.
    return exitRequest.exec();
}
