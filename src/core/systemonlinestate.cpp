// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/systemonlinestate.h"

#include <QNetworkConfigurationManager>

// Passes on the online changes of one QNetworkConfigurationManager as its own signal and asks that
// same manager for the current state; as the manager's parent, this object also deletes it.
SystemOnlineState::SystemOnlineState(QObject *parent)
    : OnlineState(parent)
{
    auto *manager = new QNetworkConfigurationManager(this);
    m_source = manager;
    connect(manager, &QNetworkConfigurationManager::onlineStateChanged, this,
            &OnlineState::onlineStateChanged);
}

SystemOnlineState::~SystemOnlineState() = default;

bool SystemOnlineState::isOnline() const
{
    return static_cast<QNetworkConfigurationManager *>(m_source)->isOnline();
}
