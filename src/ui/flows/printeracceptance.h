// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether the URL composed by the printer dialog may become the target printer: it needs an
// address and a port above 5000.
bool isAcceptablePrinterUrl(QString composedUrl);
