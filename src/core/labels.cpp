// SPDX-License-Identifier: GPL-3.0-or-later
#include "labels.h"

#include <QCoreApplication>

namespace {
// Builds the label texts for the current printer and user: a translated caption, the separator and
// a value, or the translated "none" without one.
QString noneText()
{
    // Translated at call time, so a translator installed later still takes effect.
    return QCoreApplication::translate("Main", "none");
}

const QString SEPARATOR = QStringLiteral(" - ");
} // namespace

QString splitIP(QString targetPrinterUrl)
{
    if (targetPrinterUrl.isEmpty())
        return noneText();
    const int first = targetPrinterUrl.indexOf(QLatin1Char(':'));
    const int last = targetPrinterUrl.lastIndexOf(QLatin1Char(':'));
    // The two characters after the scheme's colon are taken to be "//" unseen.
    if (first >= 0 && last >= 0 && first + 3 < last)
        return targetPrinterUrl.mid(first + 3, last - first - 3);
    // Without a port there is one colon, first equals last, and the result is "none".
    return noneText();
}

QString makeUpPrinterIp(QString targetPrinterUrl)
{
    return QCoreApplication::translate("Main", "currentprinter") + SEPARATOR +
           (targetPrinterUrl.isEmpty() ? noneText() : splitIP(targetPrinterUrl));
}

QString makeUpUsername(QString currentUser)
{
    return QCoreApplication::translate("Main", "currentuser") + SEPARATOR +
           (currentUser.isEmpty() ? noneText() : currentUser);
}
