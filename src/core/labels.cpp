// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/labels.h"

#include "core/printeraddress.h"

#include <QCoreApplication>

namespace {
// Builds label texts from translated words and a printer's host or a user's name. Translations are
// looked up in the "Main" context on each call, so a label follows the translator installed at
// that moment.
const QString SEPARATOR = QStringLiteral(" - ");
} // namespace

QString noneLabel()
{
    return QCoreApplication::translate("Main", "none");
}

QString splitIP(QString targetPrinterUrl)
{
    return PrinterAddress::fromUrl(targetPrinterUrl).hostLabel();
}

QString makeUpPrinterIp(QString targetPrinterUrl)
{
    return QCoreApplication::translate("Main", "currentprinter") + SEPARATOR +
           PrinterAddress::fromUrl(targetPrinterUrl).hostLabel();
}

QString makeUpUsername(QString currentUser)
{
    // An empty name gives "currentuser - none" when no translation is installed.
    return QCoreApplication::translate("Main", "currentuser") + SEPARATOR +
           (currentUser.isEmpty() ? noneLabel() : currentUser);
}
