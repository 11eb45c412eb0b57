// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Whether the machine is online, and news when that changes. The flows only see this
// interface, so tests can drive the state themselves.
class OnlineState : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isOnline() const = 0;

signals:
    void onlineStateChanged(bool isOnline);
};
