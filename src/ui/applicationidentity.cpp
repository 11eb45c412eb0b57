// SPDX-License-Identifier: GPL-3.0-or-later
#include "applicationidentity.h"

#include <DApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QString>

// Fills QCoreApplication's process-wide names and version and the product details of the
// DApplication passed in; code that reads the application name, such as the desktop notification
// call, must run after it.
void applyApplicationIdentity(Dtk::Widget::DApplication &app, const QIcon &productIcon)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Morvex"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("morvex.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Talvik"));
    QCoreApplication::setApplicationVersion(QStringLiteral("6.0"));
    app.setProductIcon(productIcon);
    app.setProductName(QStringLiteral("Talvik UOS Client"));
    app.setApplicationDescription(QStringLiteral("Client for Talvik Print System."));
}
