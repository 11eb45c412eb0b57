// SPDX-License-Identifier: GPL-3.0-or-later
#include "networkwatcher.h"

#include "registration.h"

#include <QDebug>

NetworkWatcher::NetworkWatcher(const SettingsValues &values)
    : m_values(&values)
{
}

void NetworkWatcher::operator()(bool isOnline) const
{
    if (!isOnline) {
        qInfo() << "network disconnected";
        return;
    }
    qInfo() << "network connected, check send info now";
    checkCurrentThenSend(m_values->targetPrinter, m_values->currentUser,
                         pickIPFromDirectInfo(m_values->directInfo));
}
