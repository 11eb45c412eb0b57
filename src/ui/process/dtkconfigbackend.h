// SPDX-License-Identifier: GPL-3.0-or-later
// Where DTK reads its own preferences (theme, size mode, scroll bars) from.
#pragma once

class QDBusConnection;

// Whether Deepin's configuration manager, which serves DTK's preferences, is on that bus:
// running, or started on demand. DTK asks the system bus the same two questions.
bool configManagerOnBus(const QDBusConnection &bus);

// Before the application object. DTK 5 reads its preference files itself where Deepin's
// configuration manager is absent (any desktop but Deepin's); DTK 6 (from 6.7.35) no longer
// does, and every DTK object that reads them logs a warning at every start. There it is asked
// for the file backend, what DTK 5 chooses by itself. A user's own DSG_DCONFIG_BACKEND_TYPE
// stays, and under Deepin the manager serves DTK as before. On Qt 5 this does nothing.
void chooseDtkConfigBackend();
