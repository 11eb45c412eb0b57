// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingsstore.h"

#include "core/corelog.h"
#include "core/settingskeys.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStringView>
#include <QTemporaryDir>
#include <QVariant>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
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

// What the library's parse lost, found by splitting the bytes into lines as the library does
// (a quoted value may span lines, a backslash escapes the next byte, a semicolon starts a
// comment), since its status says only that something in the file was not a key. Its status
// is the same for lines that lose nothing: a comment that starts with "#", and a UTF-8
// byte-order mark, which it skips at first but then reads again as a line of its own.
struct IniDamage
{
    QString lost;          // empty: every key line is read; else the first line that is not
    bool harmless = false; // a line the library reports although nothing is lost in it
};

IniDamage inspectIni(const QByteArray &bytes)
{
    IniDamage damage;
    const int size = bytes.size();
    // Line numbers as an editor shows them: "\r\n", "\n" and a lone "\r" end a line.
    int counted = 0;
    int lineNumber = 1;
    auto lineAt = [&](int offset) {
        for (; counted < offset; ++counted) {
            const char c = bytes.at(counted);
            if (c == '\n' || (c == '\r' && (counted + 1 >= size || bytes.at(counted + 1) != '\n')))
                ++lineNumber;
        }
        return lineNumber;
    };
    auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };

    int pos = 0;
    const bool bom = bytes.startsWith("\xef\xbb\xbf");
    if (bom)
        pos = 3;
    bool firstLine = true;
    while (pos < size) {
        int start = pos;
        while (start < size && isSpace(bytes.at(start)))
            ++start;
        int equals = -1;
        bool inQuotes = false;
        int i = start;
        while (i < size) {
            const char c = bytes.at(i++);
            if (c == '=') {
                if (!inQuotes && equals < 0)
                    equals = i - 1;
            } else if (c == '\n' || c == '\r') {
                if (!inQuotes) {
                    --i;
                    break;
                }
            } else if (c == '\\') {
                if (i < size) {
                    const char next = bytes.at(i++);
                    if (i < size && ((next == '\n' && bytes.at(i) == '\r') ||
                                     (next == '\r' && bytes.at(i) == '\n')))
                        ++i;
                }
            } else if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == ';') {
                if (i == start + 1) {
                    // A comment: on to the next line, which counts as this one.
                    while (i < size && bytes.at(i) != '\n' && bytes.at(i) != '\r')
                        ++i;
                    while (i < size && isSpace(bytes.at(i)))
                        ++i;
                    start = i;
                } else if (!inQuotes) {
                    --i;
                    break;
                }
            }
        }
        pos = i;
        if (i <= start)
            break;
        const char first = bytes.at(start);
        // Before any section, the library reads the mark as the start of the first line.
        if (bom && firstLine && first != '[') {
            bool sameLine = true;
            for (int k = 3; k < start; ++k)
                sameLine = sameLine && (bytes.at(k) == ' ' || bytes.at(k) == '\t');
            if (!sameLine || first == '#' || equals < 0) {
                damage.harmless = true;
            } else if (damage.lost.isEmpty()) {
                damage.lost = QStringLiteral("line %1: a key right after the byte-order mark, "
                                             "which the settings library cannot read")
                                  .arg(lineAt(start));
            }
        }
        if (bom && firstLine && first == '[')
            damage.harmless = true;
        firstLine = false;
        if (first == '[') {
            const int close = bytes.indexOf(']', start);
            if ((close < 0 || close >= i) && damage.lost.isEmpty())
                damage.lost =
                    QStringLiteral("line %1: a section header without its closing bracket")
                        .arg(lineAt(start));
        } else if (equals < 0) {
            if (first == '#')
                damage.harmless = true;
            else if (damage.lost.isEmpty())
                damage.lost = QStringLiteral("line %1: neither a key, a section header nor a "
                                             "comment")
                                  .arg(lineAt(start));
        }
    }
    if (bom && firstLine)
        damage.harmless = true; // nothing but the mark and blank lines
    return damage;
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
    // Sized from what is there, one byte more to see the end: every freed block is overwritten,
    // and a block of the bound's size would be overwritten whole however little it held.
    QByteArray bytes(int(qMin<qint64>(info.st_size, MAX_SETTINGS_FILE_SIZE)) + 1,
                     Qt::Uninitialized);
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
        // The file grew since it was looked at: read on, up to the bound.
        if (filled == bytes.size() && filled <= MAX_SETTINGS_FILE_SIZE)
            bytes.resize(int(MAX_SETTINGS_FILE_SIZE) + 1);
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

// The bytes the checks saw, as a file the settings library can open by its name: sealed, in
// memory, and reached through this process's own descriptor, so that the library parses
// exactly those bytes, whatever has been put in the real file's place since.
class CheckedCopy
{
public:
    explicit CheckedCopy(const QByteArray &bytes)
    {
        m_fd = ::memfd_create("talvikclient.ini", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (m_fd < 0) {
            m_problem = systemError(errno);
            return;
        }
        qint64 written = 0;
        while (written < bytes.size()) {
            const ssize_t n =
                ::write(m_fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_problem = systemError(n < 0 ? errno : ENOSPC);
                return;
            }
            written += n;
        }
        // The library keeps what it parsed of a file under its name, and parses it again only
        // when the size or the time of change differ; descriptor numbers come back, so each
        // copy gets a time of its own.
        static qint64 generation = 0;
        const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(++generation), 0}};
        if (::fcntl(m_fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
                0 ||
            ::futimens(m_fd, times) != 0)
            m_problem = systemError(errno);
    }
    ~CheckedCopy()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CheckedCopy(const CheckedCopy &) = delete;
    CheckedCopy &operator=(const CheckedCopy &) = delete;

    // Empty when the copy can be read through path().
    QString problem() const { return m_problem; }
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

private:
    int m_fd = -1;
    QString m_problem;
};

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

    const CheckedCopy copy(check.bytes);
    if (!copy.problem().isEmpty()) {
        status.state = SettingsFileStatus::Unusable;
        status.reason = QStringLiteral("no copy to read: ") + copy.problem();
        return status;
    }
    QSettings settings(copy.path(), QSettings::IniFormat);
    useUtf8(settings);
    for (const QString &key : ALL_KEYS) {
        if (settings.contains(key))
            found->insert(key, settings.value(key, QVariant(QStringLiteral(""))).toString());
    }
    // The library reads "a,b" as a list.
    if (settings.contains(LOCKED_KEYS))
        found->insert(LOCKED_KEYS,
                      settings.value(LOCKED_KEYS).toStringList().join(QLatin1Char(',')));
    const IniDamage damage = inspectIni(check.bytes);
    if (settings.status() == QSettings::AccessError) {
        status.state = SettingsFileStatus::Unusable;
        status.reason = QStringLiteral("the settings library could not read it");
    } else if (!damage.lost.isEmpty() ||
               (settings.status() == QSettings::FormatError && !damage.harmless)) {
        status.state =
            found->isEmpty() ? SettingsFileStatus::Unusable : SettingsFileStatus::ReadInPart;
        status.reason = damage.lost.isEmpty() ? formatProblem() : damage.lost;
    } else {
        // What the library read in full, a comment or a byte-order mark in it or not.
        status.state = SettingsFileStatus::Read;
    }
    if (status.state == SettingsFileStatus::Unusable)
        found->clear();
    return status;
}

const QString CHECK_FILE_PREFIX = QStringLiteral("/.talvikclient.ini.check-");

// A scratch or temporary file of a save older than this was left by a client that died during
// its save: far above any save's time, so that a save still under way on another workstation
// that shares the home is never disturbed.
constexpr qint64 LEFTOVER_AGE_MS = 60 * 1000;
// A lock file nobody holds that is older than this was left by a dead client; a younger one may
// be about to be locked by the program that has just made it.
constexpr qint64 UNHELD_LOCK_AGE_MS = 200;
// How long a save waits for a lock file that another program holds: the settings library itself
// would wait until it is half a minute old, with the tray frozen.
constexpr qint64 LOCK_WAIT_MS = 800;

qint64 ageMs(const struct stat &info)
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ms = qint64(now.tv_sec - info.st_mtim.tv_sec) * 1000 +
                      (now.tv_nsec - info.st_mtim.tv_nsec) / 1000000;
    // A clock set back, or another machine's, makes it negative: the distance counts.
    return qAbs(ms);
}

enum class LockFileState
{
    Absent,
    Held,
    Young,
};

// The library's lock files are made by QLockFile, which holds a flock and a POSIX lock on the
// file for as long as it holds the lock, and the kernel drops both with the process. A lock
// file without either, not made just now, is a dead client's (or the remains of one killed
// between making the file and writing its pid, which the library would take for a live lock
// for 30 s). Removed under both locks, as the library removes a stale one.
LockFileState clearDeadLockFile(const QByteArray &path)
{
    const int fd =
        ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Gone, or nothing this client judges (a link, no permission): the library decides.
    if (fd < 0)
        return LockFileState::Absent;
    LockFileState state = LockFileState::Absent;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        struct flock range = {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fcntl(fd, F_SETLK, &range) != 0) {
            state = LockFileState::Held;
        } else if (ageMs(info) < UNHELD_LOCK_AGE_MS) {
            state = LockFileState::Young;
        } else {
            struct stat now;
            if (::lstat(path.constData(), &now) == 0 && now.st_dev == info.st_dev &&
                now.st_ino == info.st_ino)
                ::unlink(path.constData());
        }
    }
    ::close(fd);
    return state;
}

// What the library's QSaveFile names its temporary copy: the file's name, a dot and six
// random ASCII letters. A name of only small or only capital letters is passed over: it may be
// the user's own copy ("talvikclient.ini.backup"), and such leftovers are rare.
bool isTemporaryCopyName(const QString &entry, const QString &fileName)
{
    if (entry.size() != fileName.size() + 7 || !entry.startsWith(fileName + QLatin1Char('.')))
        return false;
    bool anySmall = false;
    bool anyCapital = false;
    for (const QChar c : QStringView(entry).mid(fileName.size() + 1)) {
        const bool small = c >= QLatin1Char('a') && c <= QLatin1Char('z');
        const bool capital = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        if (!small && !capital)
            return false;
        anySmall = anySmall || small;
        anyCapital = anyCapital || capital;
    }
    return anySmall && anyCapital;
}

bool isCheckFileName(const QString &entry)
{
    const QString prefix = CHECK_FILE_PREFIX.mid(1);
    if (entry.size() <= prefix.size() || !entry.startsWith(prefix))
        return false;
    for (const QChar c : QStringView(entry).mid(prefix.size())) {
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    return true;
}

// Before each save: what clients killed during theirs left beside the file goes (the check's
// scratch file, the library's temporary copy, its lock files), and a lock file another program
// holds is waited for, within a bound. Empty when the library may save now; otherwise why not.
QString clearSaveLeftovers(const QString &path)
{
    const QFileInfo link(path);
    const QFileInfo file(link.exists() ? link.canonicalFilePath() : path);
    const QDir dir(file.absolutePath());
    const QStringList entries = dir.entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &entry : entries) {
        if (!isCheckFileName(entry) && !isTemporaryCopyName(entry, file.fileName()))
            continue;
        const QByteArray native = QFile::encodeName(dir.filePath(entry));
        struct stat info;
        if (::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid() && ageMs(info) > LEFTOVER_AGE_MS)
            ::unlink(native.constData());
    }

    // The library locks the file by the name it was given, a link's own.
    const QByteArray lock = QFile::encodeName(path + QStringLiteral(".lock"));
    clearDeadLockFile(lock + ".rmlock");
    QElapsedTimer waited;
    waited.start();
    while (clearDeadLockFile(lock) != LockFileState::Absent) {
        if (waited.elapsed() >= LOCK_WAIT_MS)
            return QStringLiteral("its lock file is held by another program: ") +
                   QFile::decodeName(lock);
        ::usleep(20 * 1000);
    }
    return QString();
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

    // Unnamed where the file system can: a client killed during the check leaves nothing.
    QByteArray scratch;
    int fd = ::open(nativeDir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        scratch = QFile::encodeName(dir + CHECK_FILE_PREFIX + QString::number(::getpid()));
        // Only this process has this pid here: one of that name is a dead client's.
        ::unlink(scratch.constData());
        fd = ::open(scratch.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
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
    if (!scratch.isEmpty())
        ::unlink(scratch.constData());
    if (error != 0)
        return systemError(error);

    if (file.exists() && !file.isWritable())
        return systemError(EACCES);
    return QString();
}

// Whether each key has a line of its own in what the library wrote.
bool holdsKeys(const QByteArray &saved, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QByteArray line = key.toUtf8() + '=';
        if (!saved.startsWith(line) && !saved.contains('\n' + line))
            return false;
    }
    return true;
}

struct TrialSave
{
    QString problem; // empty: `bytes` are what the library writes
    QByteArray bytes;
};

// Lets the library save the keys over a copy of the checked bytes, in a private directory
// where nothing else writes, and measures what it wrote: the same file its save to the real
// place writes, as nothing but the library's own rules decide it.
TrialSave trialSave(const FileCheck &check, const SettingsValues &values, const QStringList &keys)
{
    TrialSave trial;
    QString base = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QDir::tempPath();
    const QTemporaryDir dir(base + QStringLiteral("/talvik-client-save-XXXXXX"));
    if (!dir.isValid()) {
        trial.problem =
            QStringLiteral("could not try the save in %1: %2").arg(base, dir.errorString());
        return trial;
    }
    const QString path = dir.filePath(QStringLiteral("talvikclient.ini"));
    if (check.exists) {
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(check.bytes) != check.bytes.size() ||
            !copy.flush()) {
            trial.problem =
                QStringLiteral("could not try the save in %1: %2").arg(base, copy.errorString());
            return trial;
        }
    }
    bool written = false;
    {
        QSettings file(path, QSettings::IniFormat);
        useUtf8(file);
        for (const QString &key : keys)
            file.setValue(key, QVariant(settingsValue(values, key)));
        file.sync();
        // A parse error of the copy is the real file's, and no reason not to save.
        written = file.status() != QSettings::AccessError;
    }
    QFile saved(path);
    const QByteArray bytes = saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    if (!written || !holdsKeys(bytes, keys)) {
        trial.problem = QStringLiteral("could not try the save in %1").arg(base);
        return trial;
    }
    trial.bytes = bytes;
    return trial;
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
            talvikInfo(lcSettings)
                << "machine-wide lock of an unknown key passed over:" << file.path << name;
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
    m_choiceMade = false;
    m_holdLifted = false;
    // What the file held may be back, or not, when it can be written again: write it all.
    m_wholeSetDue = !result.userFile.readInFull();

    const SettingsFileStatus &own = result.userFile;
    if (own.state == SettingsFileStatus::Unusable)
        talvikInfo(lcSettings).noquote()
            << "settings file cannot be read, starting without its values:"
            << own.path + QLatin1Char(':') << own.reason;
    else if (own.state == SettingsFileStatus::ReadInPart)
        talvikInfo(lcSettings).noquote()
            << "settings file read in part, using what it holds:" << own.path + QLatin1Char(':')
            << own.reason;
    const SettingsFileStatus &site = result.machineFile;
    if (site.state == SettingsFileStatus::Unusable)
        talvikInfo(lcSettings) << "machine-wide defaults ignored:" << site.path << site.reason;
    else if (site.state == SettingsFileStatus::ReadInPart)
        talvikInfo(lcSettings) << "machine-wide defaults read in part:" << site.path << site.reason;
    if (site.state == SettingsFileStatus::Unusable)
        talvikInfo(lcSettings) << "no key is locked, as the machine-wide defaults are ignored:"
                               << site.path;
    else if (!result.locked.isEmpty())
        talvikInfo(lcSettings) << "keys locked by the machine-wide defaults:" << site.path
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
        m_choiceMade = true;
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
        m_holdLifted = m_choiceMade;
        return reason;
    }
    m_wholeSetDue = true;
    talvikInfo(lcSettings).noquote()
        << "settings file not saved, the change holds until exit:" << m_userPath + QLatin1Char(':')
        << reason;
    return reason;
}

QString SettingsStore::saveKeys(const SettingsValues &values, const QStringList &keys)
{
    // Never written over: what is there may be the user's settings in a form this client
    // cannot read, and opening it could block.
    const FileCheck check = checkFile(m_userPath);
    if (!check.problem.isEmpty())
        return check.problem;

    // Leftovers first: a dead client's scratch files may hold the room the check needs.
    QString reason = clearSaveLeftovers(m_userPath);
    if (!reason.isEmpty())
        return reason;

    // The library's escapes can make a file four times the size it read, past what a read
    // takes: learn what it would write before it writes.
    const TrialSave trial = trialSave(check, values, keys);
    if (!trial.problem.isEmpty())
        return trial.problem;
    if (trial.bytes.size() > MAX_SETTINGS_FILE_SIZE)
        return QStringLiteral("too large to save: the file would be larger than 1 MiB");

    // The library's lock file, and the file it writes as its temporary copy.
    const qint64 size = 4096 + trial.bytes.size();
    // When the disk fills up during its save, the library renames an empty temporary file
    // over the old one and reports success: make sure first that there is room for it.
    reason = writeProblem(m_userPath, size);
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
        // What the library calls saved must be in the file, whole: a disk that filled up
        // meanwhile leaves it cut short.
        if (checkFile(m_userPath).bytes == trial.bytes)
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
    if (m_holdLifted)
        return QString();
    if (!m_userStatus.readInFull())
        return m_userStatus.path;
    if (!m_machineStatus.readInFull())
        return m_machineStatus.path;
    return QString();
}
