// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the client's start-up: the least a DTK tray program can be, one icon
// with a menu, nothing else.
#include <DApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

int main(int argc, char *argv[])
{
    Dtk::Widget::DApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QSystemTrayIcon trayIcon(QIcon(QStringLiteral(":/images/printer.svg")));
    QMenu menu;
    menu.addAction(QStringLiteral("exit"), &app, &QCoreApplication::quit);
    trayIcon.setContextMenu(&menu);
    trayIcon.show();
    return app.exec();
}
