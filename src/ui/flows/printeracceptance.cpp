// SPDX-License-Identifier: GPL-3.0-or-later
#include "printeracceptance.h"

#include "labels.h"

bool isAcceptablePrinterUrl(QString composedUrl)
{
    // splitIP answers "none" rather than nothing for a missing address, so look at the
    // address itself too: "http://:8077" has nobody to register with.
    const int first = composedUrl.indexOf(QLatin1Char(':'));
    const int last = composedUrl.lastIndexOf(QLatin1Char(':'));
    const bool hasAddress = first >= 0 && first + 3 < last;
    const int port = composedUrl.mid(last + 1).toInt(nullptr, 10);
    return hasAddress && !splitIP(composedUrl).isEmpty() && port > 5000;
}
