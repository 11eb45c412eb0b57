// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingscheck.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return qt_error_string(error);
}

QString formatProblem()
{
    return QStringLiteral("not in a format the settings library can read");
}

// The library tells only that a write failed; this repeats what its save does (the
// directory, a scratch file beside the file, the file itself) to learn what the system says.
// Empty when all of that works.
QString writeProblem(const QString &path)
{
    const QFileInfo file(path);
    if (file.isDir())
        return systemError(EISDIR);
    const QString dir = file.absolutePath();
    const QByteArray nativeDir = QFile::encodeName(dir);
    if (::mkdir(nativeDir.constData(), 0700) != 0 && errno != EEXIST)
        return systemError(errno);
    if (!QFileInfo(dir).isDir())
        return systemError(ENOTDIR);

    const QByteArray scratch = QFile::encodeName(dir + QStringLiteral("/.talvikclient.ini.check-") +
                                                 QString::number(::getpid()));
    const int fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemError(errno);
    const QByteArray block(4096, '\n');
    int error = 0;
    const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
    if (written < 0)
        error = errno;
    else if (written < block.size())
        error = ENOSPC;
    else if (::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    ::unlink(scratch.constData());
    if (error != 0)
        return systemError(error);

    if (file.exists() && !file.isWritable())
        return systemError(EACCES);
    return QString();
}

QString readProblem(const QString &path, QSettings::Status status)
{
    const QFileInfo file(path);
    if (!file.exists())
        return QString(); // none yet: a first run
    if (file.isDir())
        return systemError(EISDIR);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    ::close(fd);
    if (status == QSettings::FormatError)
        return formatProblem();
    if (status == QSettings::AccessError)
        return QStringLiteral("the settings library could not read it");
    return QString();
}

} // namespace

QString checkSettingsReadable(const QSettings &settings)
{
    const QString reason = readProblem(settings.fileName(), settings.status());
    if (!reason.isEmpty())
        qInfo().noquote() << "settings file cannot be read, starting with empty values:"
                          << settings.fileName() + QLatin1Char(':') << reason;
    return reason;
}

QString saveSettings(QSettings &settings)
{
    settings.sync();
    // An object's status stays at its first error for good. A fresh object on the same file
    // shares the values still pending and tries to write them again as it opens, so its
    // status tells how the file stands now.
    const QSettings fresh(settings.fileName(), settings.format());
    if (fresh.status() == QSettings::NoError)
        return QString();

    QString reason = writeProblem(settings.fileName());
    if (reason.isEmpty())
        reason = fresh.status() == QSettings::FormatError
                     ? formatProblem()
                     : QStringLiteral("the settings library could not write it");
    qInfo().noquote() << "settings file not saved, the change holds until exit:"
                      << settings.fileName() + QLatin1Char(':') << reason;
    return reason;
}
