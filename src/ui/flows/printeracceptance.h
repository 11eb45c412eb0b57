// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether the URL composed by the printer dialog may become the target printer: it needs an
// address and an acceptable port (PrinterAddress::isAcceptable()).
bool isAcceptablePrinterUrl(QString composedUrl);
