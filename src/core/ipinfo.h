// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Carries two freely writable texts and prints them as one line.
class IpInfo
{
public:
    IpInfo();

    QString toString();

    QString username;
    QString direct;
};
