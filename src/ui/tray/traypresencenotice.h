// SPDX-License-Identifier: GPL-3.0-or-later
// The two lines that tell the user there is no tray, and that one came.
#pragma once

// Says once, at the first look, that no tray is there, and once more when a tray then starts;
// nothing when a tray was there from the start, and nothing for later comings and goings.
class TrayPresenceNotice
{
public:
    // Whether any tray (an XEmbed tray or an item host) is there now.
    void update(bool trayPresent);

private:
    bool m_looked = false;
    bool m_noTraySaid = false;
};
