// SPDX-License-Identifier: GPL-3.0-or-later
#include "printeracceptance.h"

#include "printeraddress.h"

bool isAcceptablePrinterUrl(QString composedUrl)
{
    return PrinterAddress::fromUrl(composedUrl).isAcceptable();
}
