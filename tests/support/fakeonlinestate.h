// SPDX-License-Identifier: GPL-3.0-or-later
// A network state the test sets: online or offline, and a change the way the platform reports it.
#pragma once

#include "onlinestate.h"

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

private:
    bool m_online;
};
