// SPDX-License-Identifier: GPL-3.0-or-later
// The one "online" around start-up that both the start-up registration and the online change
// handler see: the platform may report the network up as the handler connects, or again shortly
// after the start-up registration found it up, although it never went down. One online at start
// gets one registration, whichever of the two comes first.
#pragma once

class StartUpOnline
{
public:
    // The start-up registration found the network up. False when the online change handler
    // has already registered for this online.
    bool claimForStartUp();
    // The online change handler heard the network is up. False when the start-up
    // registration has already registered for this online and no down-transition was
    // reported since.
    bool claimForOnlineChange();
    // A down-transition: the next online is a new one.
    void wentOffline();

private:
    enum class Owner
    {
        Nobody,
        StartUp,
        OnlineChange
    };
    Owner m_owner = Owner::Nobody;
};
