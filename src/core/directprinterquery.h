#pragma once

#include "directprinterinfo.h"

#include <QList>
#include <QString>

QList<DirectPrinterInfo> loadDirectPrinter(QString serverUrl);
