// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsstore.h"

#include "settingskeys.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QVariant>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString MACHINE_DEFAULTS_FILE_NAME = QStringLiteral("talvikclient.ini");
const QStringList ALL_KEYS = {TARGET_PRINTER, CURRENT_USER, SERVER_URL, DIRECT_INFO};

// Qt 6 reads and writes INI files as UTF-8. Qt 5 without a codec writes what is not ASCII as
// escapes but takes raw bytes as Latin-1, garbling a file Qt 6 (or a text editor) wrote. Both
// read the escapes; with UTF-8 on Qt 5 too, both flavours read every file the other wrote.
void useUtf8(QSettings &settings)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    settings.setIniCodec("UTF-8");
#else
    Q_UNUSED(settings)
#endif
}

QString systemError(int error)
{
    return qt_error_string(error);
}

QString formatProblem()
{
    return QStringLiteral("not in a format the settings library can read");
}

// The library tells only that its parse failed. A section header left open is the one fault
// that leaves the keys before it readable; name its line.
QString formatProblem(const QByteArray &bytes)
{
    int lineNumber = 0;
    for (const QByteArray &line : bytes.split('\n')) {
        ++lineNumber;
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('[') && !trimmed.contains(']'))
            return QStringLiteral("line %1: a section header without its closing bracket")
                .arg(lineNumber);
    }
    return formatProblem();
}

// Nothing an editor or the settings library writes into an INI file, but what binary data,
// UTF-16 text or a NUL in a header is made of.
bool holdsControlBytes(const QByteArray &bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f)
            return true;
    }
    return false;
}

struct FileCheck
{
    bool exists = false;
    QString problem; // empty: a regular text file of a sane size, read into `bytes`
    QByteArray bytes;
};

// Looks at the file before the settings library may open it: a FIFO would block the open for
// good, a device or a huge file would never end the read, and the library takes binary data
// for a file with a few odd keys. Follows symbolic links, as the library does.
FileCheck checkFile(const QString &path)
{
    FileCheck check;
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::stat(native.constData(), &info) != 0) {
        const int error = errno;
        // Nothing there: no file, a link to nothing, or no directory to hold it.
        if (error == ENOENT || error == ENOTDIR)
            return check;
        check.exists = true;
        check.problem = systemError(error);
        return check;
    }
    check.exists = true;
    if (S_ISDIR(info.st_mode)) {
        check.problem = systemError(EISDIR);
        return check;
    }
    if (!S_ISREG(info.st_mode)) {
        check.problem = QStringLiteral("not a regular file");
        return check;
    }
    if (info.st_size > MAX_SETTINGS_FILE_SIZE) {
        check.problem = QStringLiteral("larger than 1 MiB");
        return check;
    }
    // Without O_NONBLOCK a FIFO put in its place since the stat would block this open.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        check.problem = systemError(errno);
        return check;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        check.problem = QStringLiteral("not a regular file");
        return check;
    }
    QByteArray bytes(int(MAX_SETTINGS_FILE_SIZE) + 1, Qt::Uninitialized);
    qint64 filled = 0;
    int error = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        filled += n;
    }
    ::close(fd);
    bytes.truncate(int(filled));
    if (error != 0)
        check.problem = systemError(error);
    else if (filled > MAX_SETTINGS_FILE_SIZE)
        check.problem = QStringLiteral("larger than 1 MiB");
    else if (holdsControlBytes(bytes))
        check.problem = QStringLiteral("not a text file");
    else
        check.bytes = bytes;
    return check;
}

// Reads the four keys of one file, those it has, into `found`.
SettingsFileStatus readFile(const QString &path, QHash<QString, QString> *found)
{
    SettingsFileStatus status;
    status.path = path;
    if (path.isEmpty())
        return status;
    const FileCheck check = checkFile(path);
    if (!check.exists)
        return status;
    if (!check.problem.isEmpty()) {
        status.state = SettingsFileStatus::Unusable;
        status.reason = check.problem;
        return status;
    }

    QSettings settings(path, QSettings::IniFormat);
    useUtf8(settings);
    for (const QString &key : ALL_KEYS) {
        if (settings.contains(key))
            found->insert(key, settings.value(key, QVariant(QStringLiteral(""))).toString());
    }
    // The library reads "a,b" as a list.
    if (settings.contains(LOCKED_KEYS))
        found->insert(LOCKED_KEYS,
                      settings.value(LOCKED_KEYS).toStringList().join(QLatin1Char(',')));
    switch (settings.status()) {
    case QSettings::NoError:
        status.state = SettingsFileStatus::Read;
        break;
    case QSettings::FormatError:
        status.state =
            found->isEmpty() ? SettingsFileStatus::Unusable : SettingsFileStatus::ReadInPart;
        status.reason = formatProblem(check.bytes);
        break;
    case QSettings::AccessError:
        status.state = SettingsFileStatus::Unusable;
        status.reason = QStringLiteral("the settings library could not read it");
        break;
    }
    if (status.state == SettingsFileStatus::Unusable)
        found->clear();
    return status;
}

// Does what the library's save does (the directory, a scratch file of the size it writes
// beside the file, the file itself) to learn what the system says, as the library tells only
// that a write failed, when it tells at all. Empty when all of that works.
QString writeProblem(const QString &path, qint64 size)
{
    // The library writes where a symbolic link points.
    const QFileInfo link(path);
    const QFileInfo file(link.exists() ? link.canonicalFilePath() : path);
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
    const QByteArray block(int(qBound<qint64>(4096, size, 2 * MAX_SETTINGS_FILE_SIZE)), '\n');
    int error = 0;
    qint64 written = 0;
    while (written < block.size() && error == 0) {
        const ssize_t n = ::write(fd, block.constData() + written, size_t(block.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else if (n == 0)
            error = ENOSPC;
        else
            written += n;
    }
    if (error == 0 && ::fsync(fd) != 0)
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

} // namespace

QString settingsFilePath()
{
    QByteArray user = qgetenv("USER");
    const int nul = user.indexOf('\0');
    if (nul >= 0)
        user.truncate(nul);
    return QStringLiteral("/home/") + QString::fromUtf8(user) +
           QStringLiteral("/.config/talvikclient.ini");
}

QStringList machineConfigDirs()
{
    const QString variable = QFile::decodeName(qgetenv("XDG_CONFIG_DIRS"));
    if (variable.isEmpty())
        return {QStringLiteral("/etc/xdg")};
    // Relative entries are invalid in this variable and are skipped, as other programs do.
    QStringList dirs;
    const QStringList entries = variable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (QDir::isAbsolutePath(entry))
            dirs.append(entry);
    }
    return dirs;
}

QString machineDefaultsFilePath()
{
    const QStringList dirs = machineConfigDirs();
    for (const QString &dir : dirs) {
        const QString path = QDir(dir).filePath(MACHINE_DEFAULTS_FILE_NAME);
        const QByteArray native = QFile::encodeName(path);
        struct stat info;
        // Anything else in its place is the administrator's file, and reported as such.
        if (::lstat(native.constData(), &info) != 0)
            continue;
        if (::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        return path;
    }
    return QString();
}

QString settingsValue(const SettingsValues &values, const QString &key)
{
    if (key == TARGET_PRINTER)
        return values.targetPrinter;
    if (key == CURRENT_USER)
        return values.currentUser;
    if (key == SERVER_URL)
        return values.serverUrl;
    if (key == DIRECT_INFO)
        return values.directInfo;
    return QString();
}

namespace {

// The file as the settings library opens it: absolute, without "." or "..".
QString libraryPath(const QString &path)
{
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

// The keys a "locked" list of the machine-wide file names, in the order of the keys. A file
// that is not used locks nothing; a name that is no key is logged and passed over.
QStringList lockedKeys(const SettingsFileStatus &file, const QString &list)
{
    if (file.state != SettingsFileStatus::Read && file.state != SettingsFileStatus::ReadInPart)
        return {};
    QSet<QString> named;
    for (const QString &entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = entry.trimmed();
        if (ALL_KEYS.contains(name))
            named.insert(name);
        else if (!name.isEmpty())
            qInfo() << "machine-wide lock of an unknown key passed over:" << file.path << name;
    }
    QStringList locked;
    for (const QString &key : ALL_KEYS) {
        if (named.contains(key))
            locked << key;
    }
    return locked;
}

} // namespace

SettingsStore::SettingsStore(QString userFilePath, QString machineFilePath)
    : m_userPath(libraryPath(userFilePath))
    , m_machinePath(libraryPath(machineFilePath))
{
}

SettingsRead SettingsStore::read()
{
    QHash<QString, QString> user;
    QHash<QString, QString> machine;
    SettingsRead result;
    result.userFile = readFile(m_userPath, &user);
    result.machineFile = readFile(m_machinePath, &machine);

    // Only the administrator's file locks keys.
    user.remove(LOCKED_KEYS);
    result.locked = lockedKeys(result.machineFile, machine.take(LOCKED_KEYS));
    auto pick = [&](const QString &key) {
        if (result.locked.contains(key))
            return machine.value(key);
        return user.contains(key) ? user.value(key) : machine.value(key);
    };
    result.values.targetPrinter = pick(TARGET_PRINTER);
    result.values.currentUser = pick(CURRENT_USER);
    result.values.serverUrl = pick(SERVER_URL);
    result.values.directInfo = pick(DIRECT_INFO);

    m_userStatus = result.userFile;
    m_machineStatus = result.machineFile;
    m_userKeys = QSet<QString>(user.keyBegin(), user.keyEnd());
    m_locked = QSet<QString>(result.locked.cbegin(), result.locked.cend());
    m_unsaved.clear();
    m_confirmed = false;
    // What the file held may be back, or not, when it can be written again: write it all.
    m_wholeSetDue = !result.userFile.readInFull();

    const SettingsFileStatus &own = result.userFile;
    if (own.state == SettingsFileStatus::Unusable)
        qInfo().noquote() << "settings file cannot be read, starting without its values:"
                          << own.path + QLatin1Char(':') << own.reason;
    else if (own.state == SettingsFileStatus::ReadInPart)
        qInfo().noquote() << "settings file read in part, using what it holds:"
                          << own.path + QLatin1Char(':') << own.reason;
    const SettingsFileStatus &site = result.machineFile;
    if (site.state == SettingsFileStatus::Unusable)
        qInfo() << "machine-wide defaults ignored:" << site.path << site.reason;
    else if (site.state == SettingsFileStatus::ReadInPart)
        qInfo() << "machine-wide defaults read in part:" << site.path << site.reason;
    if (site.state == SettingsFileStatus::Unusable)
        qInfo() << "no key is locked, as the machine-wide defaults are ignored:" << site.path;
    else if (!result.locked.isEmpty())
        qInfo() << "keys locked by the machine-wide defaults:" << site.path
                << result.locked.join(QLatin1Char(','));
    return result;
}

QString SettingsStore::write(const SettingsValues &values, const QStringList &keys)
{
    for (const QString &key : keys) {
        // The user's file keeps what it holds for a locked key; the machine-wide value never
        // goes there.
        if (m_locked.contains(key))
            continue;
        m_userKeys.insert(key);
        m_unsaved.insert(key);
    }
    if (!keys.isEmpty())
        m_confirmed = true;
    if (m_unsaved.isEmpty())
        return QString();

    QStringList due = (m_wholeSetDue ? m_userKeys - m_locked : m_unsaved).values();
    due.sort();
    if (due.isEmpty())
        return QString();
    const QString reason = saveKeys(values, due);
    if (reason.isEmpty()) {
        m_unsaved.clear();
        m_wholeSetDue = false;
        return reason;
    }
    m_wholeSetDue = true;
    qInfo().noquote() << "settings file not saved, the change holds until exit:"
                      << m_userPath + QLatin1Char(':') << reason;
    return reason;
}

QString SettingsStore::saveKeys(const SettingsValues &values, const QStringList &keys)
{
    // Never written over: what is there may be the user's settings in a form this client
    // cannot read, and opening it could block.
    const FileCheck check = checkFile(m_userPath);
    if (!check.problem.isEmpty())
        return check.problem;

    // The library's lock file, and the whole file again as its temporary copy. At most six
    // bytes for a character outside ASCII, escaped.
    qint64 size = 4096 + check.bytes.size();
    for (const QString &key : keys)
        size += key.size() + 6 * settingsValue(values, key).size() + 4;
    // When the disk fills up during its save, the library renames an empty temporary file
    // over the old one and reports success: make sure first that there is room for it.
    QString reason = writeProblem(m_userPath, size);
    if (!reason.isEmpty())
        return reason;

    QSettings::Status status = QSettings::NoError;
    {
        QSettings file(m_userPath, QSettings::IniFormat);
        useUtf8(file);
        for (const QString &key : keys)
            file.setValue(key, QVariant(settingsValue(values, key)));
        file.sync();
        // An object's status stays at its first error for good, a parse error of what it
        // read included. A fresh object on the same file, made while this one still holds
        // the values that did not get there, tries to write them again as it opens, so its
        // status tells how the file stands now.
        QSettings fresh(m_userPath, QSettings::IniFormat);
        useUtf8(fresh);
        status = fresh.status();
    }
    if (status == QSettings::NoError) {
        // What the library calls saved must be in the file.
        const QByteArray saved = checkFile(m_userPath).bytes;
        bool kept = true;
        for (const QString &key : keys) {
            const QByteArray line = key.toUtf8() + '=';
            kept = kept && (saved.startsWith(line) || saved.contains('\n' + line));
        }
        if (kept)
            return QString();
    }

    reason = writeProblem(m_userPath, size);
    if (reason.isEmpty())
        reason = status == QSettings::FormatError
                     ? formatProblem()
                     : QStringLiteral("the settings library could not write it");
    return reason;
}

QString SettingsStore::fileNotReadInFull() const
{
    if (m_confirmed)
        return QString();
    if (!m_userStatus.readInFull())
        return m_userStatus.path;
    if (!m_machineStatus.readInFull())
        return m_machineStatus.path;
    return QString();
}
