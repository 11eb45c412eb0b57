// SPDX-License-Identifier: GPL-3.0-or-later
// The online state on Qt 6, from Qt's network information. Its Linux backends: NetworkManager
// (over the system bus), GLib's network monitor (the kernel's netlink) and ConnMan; whichever
// loads first answers.
#include "core/systemonlinestate.h"

#include <QEventLoop>
#include <QNetworkInformation>
#include <QTimer>

namespace {

// Only a network known to be down is offline: a reachability Qt cannot tell (Unknown), or one
// limited to the local network, where the print station may well be, lets registration try.
const int firstAnswerMs = 500;

bool reachesOut(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

SystemOnlineState::SystemOnlineState(QObject *parent)
    : OnlineState(parent)
{
    if (!QNetworkInformation::loadDefaultBackend() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        // Never silently offline for good: without news of the network the client takes it as
        // up, and an exchange that cannot go through fails and says so as any other.
        qInfo("Online state: no network information backend could be loaded, taking the network "
              "as up");
        return;
    }
    QNetworkInformation *information = QNetworkInformation::instance();
    m_source = information;
    // GLib's monitor starts with no network at all and learns the kernel's routes from the
    // event loop, within milliseconds: "offline" at once is no answer yet. Bounded for a
    // machine that is offline indeed.
    if (information->reachability() == QNetworkInformation::Reachability::Disconnected) {
        QEventLoop firstAnswer;
        connect(information, &QNetworkInformation::reachabilityChanged, &firstAnswer,
                &QEventLoop::quit);
        QTimer::singleShot(firstAnswerMs, &firstAnswer, &QEventLoop::quit);
        firstAnswer.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Steps within one side (Local to Online) are no news to the flows.
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this, wasOnline = isOnline()](QNetworkInformation::Reachability reachability) mutable {
                const bool online = reachesOut(reachability);
                if (online != wasOnline) {
                    wasOnline = online;
                    emit onlineStateChanged(online);
                }
            });
}

SystemOnlineState::~SystemOnlineState() = default;

bool SystemOnlineState::isOnline() const
{
    const auto *information = static_cast<const QNetworkInformation *>(m_source);
    return information == nullptr || reachesOut(information->reachability());
}
