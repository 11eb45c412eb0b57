// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/startuponline.h"

bool StartUpOnline::claimForStartUp()
{
    if (m_owner == Owner::OnlineChange)
        return false;
    m_owner = Owner::StartUp;
    return true;
}

bool StartUpOnline::claimForOnlineChange()
{
    // Each later report is handled on its own, as the platform gave it.
    if (m_owner == Owner::StartUp)
        return false;
    m_owner = Owner::OnlineChange;
    return true;
}

void StartUpOnline::wentOffline()
{
    m_owner = Owner::Nobody;
}
