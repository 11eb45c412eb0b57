// SPDX-License-Identifier: GPL-3.0-or-later
// Who the program says it is to the desktop.
#include "ui/windows/applicationidentity.h"

#include <DApplication>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QString>

QString clientVersion()
{
    return QStringLiteral("6.0");
}

void nameProgramForDtk()
{
    if (!qEnvironmentVariableIsSet("DSG_APP_ID")) {
        qputenv("DSG_APP_ID", QByteArrayLiteral("talvik-client"));
    }
}

void applyApplicationIdentity(Dtk::Widget::DApplication &app, const QIcon &productIcon)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Morvex"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("morvex.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvik"));
    QCoreApplication::setApplicationVersion(clientVersion());
    app.setProductIcon(productIcon);
    app.setProductName(QStringLiteral("Talvik UOS Client"));
    app.setApplicationDescription(QStringLiteral("Client for Talvik Print System."));
    // Wayland compositors and GNOME match the app id to the installed desktop entry, which
    // gives the name "Talvik" and the printer icon; without it the id is made from the domain.
    QGuiApplication::setDesktopFileName(QStringLiteral("talvik-client"));
    // Every window without an icon of its own (all the dialogs) takes this one.
    QApplication::setWindowIcon(productIcon);
}
