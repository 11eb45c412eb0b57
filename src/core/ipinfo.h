#pragma once

#include <QString>

class IpInfo
{
public:
    IpInfo();

    QString toString();

    QString username;
    QString direct;
};
