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

bool addressed = false;

} // namespace

namespace OnlineLink {

bool onlyLoopbackHere()
{
    bool ok = false;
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
    return addressed && ip(QStringLiteral("link set v1 up")) &&
           ip(QStringLiteral("link set v0 up"));
}

bool bringDown()
{
    return ip(QStringLiteral("link set v0 down"));
}

bool createUp()
{
    return create() && bringUp();
}

} // namespace OnlineLink
