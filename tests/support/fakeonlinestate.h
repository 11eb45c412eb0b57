// SPDX-License-Identifier: GPL-3.0-or-later
// A network state the test sets: online or offline, and a change the way the platform reports it.
#pragma once

#include "core/onlinestate.h"

#include <QMetaMethod>

class FakeOnlineState : public OnlineState
{
public:
    explicit FakeOnlineState(bool online = true)
        : m_online(online)
    {
    }

    bool isOnline() const override { return m_online; }
    // Quietly, as a state that was already so before anyone listened.
    void setOnline(bool online) { m_online = online; }
    // As the platform does it: the state changes, then the signal tells.
    void change(bool online)
    {
        m_online = online;
        emit onlineStateChanged(online);
    }
    // As the platform at start-up: the state turns true the moment the next receiver connects
    // to onlineStateChanged, and the news comes at once (Qt::DirectConnection) or from the
    // event loop (Qt::QueuedConnection), that is inside the next wait.
    void turnOnlineOnConnect(Qt::ConnectionType news)
    {
        m_turnOnlineOnConnect = true;
        m_news = news;
    }

protected:
    void connectNotify(const QMetaMethod &signal) override
    {
        if (!m_turnOnlineOnConnect ||
            signal != QMetaMethod::fromSignal(&OnlineState::onlineStateChanged))
            return;
        m_turnOnlineOnConnect = false;
        m_online = true;
        if (m_news == Qt::DirectConnection)
            emit onlineStateChanged(true);
        else
            QMetaObject::invokeMethod(
                this, [this] { emit onlineStateChanged(true); }, Qt::QueuedConnection);
    }

private:
    bool m_online;
    bool m_turnOnlineOnConnect = false;
    Qt::ConnectionType m_news = Qt::DirectConnection;
};
