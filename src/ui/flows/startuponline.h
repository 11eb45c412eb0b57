// SPDX-License-Identifier: GPL-3.0-or-later
// The one "online" around start-up that both the start-up registration and the network watcher
// see: the platform may report the network up as the watcher connects, or again shortly after
// the start-up registration found it up, although it never went down. One online at start gets
// one registration, whichever of the two comes first.
#pragma once

class StartUpOnline
{
public:
    // The start-up registration found the network up. False when the watcher has already
    // registered for this online.
    bool claimForStartUp();
    // The watcher heard the network is up. False when the start-up registration has already
    // registered for this online and no down-transition was reported since.
    bool claimForWatcher();
    // A down-transition: the next online is a new one.
    void wentOffline();

private:
    enum class Owner
    {
        Nobody,
        StartUp,
        Watcher
    };
    Owner m_owner = Owner::Nobody;
};
