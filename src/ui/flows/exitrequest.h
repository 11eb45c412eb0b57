// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Remembers that exit was chosen. QCoreApplication::exec() forgets a quit() made before it
// runs (during the start-up registration's wait, say), so the main loop is entered only
// through exec() here.
class ExitRequest
{
public:
    // Records the request and ends whichever loop runs now.
    void request();
    bool isRequested() const;

    // The application's event loop, or 0 at once when exit was already chosen.
    int exec() const;

private:
    bool m_requested = false;
};
