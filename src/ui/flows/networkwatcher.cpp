// SPDX-License-Identifier: GPL-3.0-or-later
#include "networkwatcher.h"

#include "registrationreport.h"
#include "startuponline.h"

#include <QDebug>

NetworkWatcher::NetworkWatcher(const SettingsValues &values, const SettingsStore &settings,
                               StartUpOnline &startUpOnline, RegistrationSink *registrations)
    : m_values(&values)
    , m_settings(&settings)
    , m_startUpOnline(&startUpOnline)
    , m_registrations(registrations)
{
}

void NetworkWatcher::operator()(bool isOnline) const
{
    if (!isOnline) {
        qInfo() << "network disconnected";
        m_startUpOnline->wentOffline();
        return;
    }
    const QString unread = m_settings->fileNotReadInFull();
    if (!unread.isEmpty()) {
        qInfo() << "network connected, nothing sent until a choice is confirmed, as this file "
                   "was not read in full:"
                << unread;
        return;
    }
    if (!m_startUpOnline->claimForWatcher()) {
        qInfo() << "network connected, already checked at application start";
        return;
    }
    qInfo() << "network connected, check send info now";
    registerAndShow(*m_values, m_registrations);
}
