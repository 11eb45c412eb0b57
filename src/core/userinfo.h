// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class UserInfo
{
public:
    UserInfo();

    // The log form; the two tokens are masked.
    QString toString();

    QString username;
    QString token;
    QString accessToken;
    QString openId;
    QString email;
};
