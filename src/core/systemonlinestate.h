// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/onlinestate.h"

class QNetworkConfigurationManager;

// The platform's bearer management.
class SystemOnlineState : public OnlineState
{
    Q_OBJECT

public:
    explicit SystemOnlineState(QObject *parent = nullptr);
    ~SystemOnlineState() override;

    bool isOnline() const override;

private:
    QNetworkConfigurationManager *m_manager;
};
