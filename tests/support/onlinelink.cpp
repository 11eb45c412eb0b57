// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/onlinelink.h"

#include "support/testtime.h"

#include <QProcess>
#include <QStringList>

namespace {

QString runIp(const QString &arguments, bool *ok)
{
    QProcess process;
    process.start(QStringLiteral(TALVIK_IP_EXECUTABLE), arguments.split(QLatin1Char(' ')));
    *ok = process.waitForFinished(TestTime::scaled(10000)) &&
          process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool ip(const QString &arguments)
{
    bool ok = false;
    runIp(arguments, &ok);
    return ok;
}

// An address outlives its link going down, and adding it twice fails, so bringUp() adds it once
// per process.
bool addressed = false;

} // namespace

namespace OnlineLink {

bool onlyLoopbackHere()
{
    bool ok = false;
    // Without trimmed() the final newline would give a second, empty element, and loopback alone
    // would count as two.
    const QString links = runIp(QStringLiteral("-o link"), &ok).trimmed();
    return ok && links.split(QLatin1Char('\n')).size() == 1 &&
           links.contains(QStringLiteral(": lo:"));
}

bool create()
{
    return onlyLoopbackHere() && ip(QStringLiteral("link add v0 type veth peer name v1"));
}

bool bringUp()
{
    if (!addressed)
        addressed = ip(QStringLiteral("addr add 10.77.0.1/24 dev v0"));
    // With a default route, as a real network has: GLib's network monitor, which Qt 6 may ask,
    // counts a network as available only with one; the kernel drops it as the link goes down.
    return addressed && ip(QStringLiteral("link set v1 up")) &&
           ip(QStringLiteral("link set v0 up")) &&
           ip(QStringLiteral("route replace default dev v0"));
}

bool bringDown()
{
    // The route goes first, as a network manager takes it away: the kernel drops it with the
    // link too, but tells no netlink listener (GLib's monitor) of that.
    ip(QStringLiteral("route del default dev v0"));
    return ip(QStringLiteral("link set v0 down"));
}

bool createUp()
{
    return create() && bringUp();
}

} // namespace OnlineLink
