// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/systemonlinestate.h"

#include <QNetworkConfigurationManager>

SystemOnlineState::SystemOnlineState(QObject *parent)
    : OnlineState(parent)
    , m_manager(new QNetworkConfigurationManager(this))
{
    connect(m_manager, &QNetworkConfigurationManager::onlineStateChanged, this,
            &OnlineState::onlineStateChanged);
}

SystemOnlineState::~SystemOnlineState() = default;

bool SystemOnlineState::isOnline() const
{
    return m_manager->isOnline();
}
