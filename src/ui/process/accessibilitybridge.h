// SPDX-License-Identifier: GPL-3.0-or-later
// Starts Qt's AT-SPI bridge so that a screen reader finds the client on every platform.
#pragma once

// Starts the platform's accessibility bridge, before the event loop runs. Where the bridge
// has to ask the session bus for the accessibility bus's address (every platform but X11,
// where the root window holds it), Debian 13's Qt also queues a call that sets the bridge up
// on whatever connection it has then: that call comes before the answer, the bridge is set up
// on no connection and never again, and the client never joins the bus. Here that call is
// dropped; the answer sets the bridge up once it is connected, as in every other Qt 5.
void startAccessibilityBridge();
