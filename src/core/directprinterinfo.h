// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One direct output device as the quota service lists it.
class DirectPrinterInfo
{
public:
    DirectPrinterInfo();

    QString toString();

    QString brand;
    QString deviceName;
    QString ip;
};
