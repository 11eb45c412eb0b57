// SPDX-License-Identifier: GPL-3.0-or-later
// The two lines that tell the user there is no tray, and that one came.
#include "ui/tray/traypresencenotice.h"

#include <QDebug>

void TrayPresenceNotice::update(bool trayPresent)
{
    if (!m_looked) {
        m_looked = true;
        m_noTraySaid = !trayPresent;
        if (m_noTraySaid) {
            qInfo() << "no system tray found: the icon will appear when a tray starts";
        }
    } else if (trayPresent && m_noTraySaid) {
        m_noTraySaid = false;
        qInfo() << "a system tray started: the icon is shown there";
    }
}
