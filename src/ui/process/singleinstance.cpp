// SPDX-License-Identifier: GPL-3.0-or-later
// One client per signed-in user: the per-user lock and what a second start logs.
#include "ui/process/singleinstance.h"

#include <QDebug>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool claimSingleInstance(QString key)
{
    // The runtime directory is private to the user (0700, checked by Qt), so other users never
    // meet this lock and nobody else can hold it.
    const QString runtimeDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtimeDir.isEmpty()) {
        qInfo() << "no private runtime directory, instance check skipped";
        return true;
    }
    const QString lockPath = runtimeDir + QLatin1Char('/') + key + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(lockPath).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qInfo() << "instance lock not available, check skipped:" << lockPath;
        return true;
    }
    // An flock dies with its process, so a crashed client leaves nothing stale behind. The
    // descriptor is kept open on purpose for the rest of the run.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
        qInfo() << "already running for this user:" << key;
        return false;
    }
    qInfo() << "instance lock not available, check skipped:" << lockPath;
    return true;
}
