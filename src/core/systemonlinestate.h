// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/onlinestate.h"

// The platform's own news of the network: Qt 5's bearer management
// (QNetworkConfigurationManager, systemonlinestate.cpp), or on Qt 6, which has none, Qt's
// network information (systemonlinestate_qt6.cpp).
class SystemOnlineState : public OnlineState
{
    Q_OBJECT

public:
    explicit SystemOnlineState(QObject *parent = nullptr);
    ~SystemOnlineState() override;

    bool isOnline() const override;

private:
    // The platform's object; none where Qt 6 finds no backend for its network information.
    QObject *m_source = nullptr;
};
