// SPDX-License-Identifier: GPL-3.0-or-later
// One client per signed-in user.
#pragma once

#include <QString>

// Claims the per-user instance key. Returns false, after logging why, when this user's client
// already runs, so that autostart plus a manual start never give two tray icons.
bool claimSingleInstance(QString key);
