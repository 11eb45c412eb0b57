// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/printeracceptance.h"

#include "core/printeraddress.h"

bool isAcceptablePrinterUrl(QString composedUrl)
{
    return PrinterAddress::fromUrl(composedUrl).isAcceptable();
}
