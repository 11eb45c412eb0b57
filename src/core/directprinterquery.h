// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/directprinterinfo.h"

#include <QList>
#include <QString>

// Blocks until the exchange ends; a failed one gives an empty list.
QList<DirectPrinterInfo> loadDirectPrinter(QString serverUrl);
