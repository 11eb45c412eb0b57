// SPDX-License-Identifier: GPL-3.0-or-later
// The link that makes the platform report "online", inside the test's own network namespace.
#pragma once

#include <QString>

// A veth pair with an address: Qt's generic bearer counts it as a working network. Only ever
// made where loopback is the one interface, so no namespace but the test's own is touched.
namespace OnlineLink {

// Whether this process is in a fresh namespace of its own (loopback only).
bool onlyLoopbackHere();
// The pair, down: the network is still offline.
bool create();
// The address and both ends up: online.
bool bringUp();
// One end down: offline again.
bool bringDown();
// All three at once, for tests that only need to start online.
bool createUp();

} // namespace OnlineLink
