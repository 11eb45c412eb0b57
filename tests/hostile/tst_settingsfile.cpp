// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged or unusable settings files: whatever is in the way, reading gives empty values (or
// what the library could make of the file), nothing crashes, and the values the program
// writes stay usable for the rest of the run even when they cannot reach the disk. What is put
// in the file's place right after its check is never parsed, and a save the file system drops
// while the library reports success is a failed save.
#include "core/settingskeys.h"
#include "core/settingsstore.h"
#include "support/logcapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// What the system does behind the client's back, set by a test: a file put in the settings
// file's place right after the client closed it, and renames onto a path that report success
// and rename nothing, as a file system that loses a write does.
namespace {

std::atomic<bool> swapArmed{false};
char swapPath[PATH_MAX];
char swapWith[PATH_MAX];
std::atomic<bool> dropArmed{false};
char dropPath[PATH_MAX];

using RenameFunction = int (*)(const char *, const char *);
using CloseFunction = int (*)(int);

int realRename(const char *from, const char *to)
{
    static const auto function = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
    return function(from, to);
}

} // namespace

extern "C" int close(int fd)
{
    static const auto realClose = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
    bool swap = false;
    if (swapArmed) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char target[PATH_MAX];
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        swap = n > 0 && size_t(n) == std::strlen(swapPath) &&
               std::memcmp(target, swapPath, size_t(n)) == 0 && swapArmed.exchange(false);
    }
    const int result = realClose(fd);
    if (swap) {
        const int error = errno;
        realRename(swapWith, swapPath);
        errno = error;
    }
    return result;
}

extern "C" int rename(const char *from, const char *to)
{
    if (dropArmed && std::strcmp(to, dropPath) == 0)
        return ::unlink(from);
    return realRename(from, to);
}

namespace {

enum class Damage
{
    Missing,
    Empty,
    BinaryGarbage,
    BrokenVariant,
    UnterminatedQuote,
    DirectoryInPlace,
    ConfigIsAFile,
    ReadOnlyDirectory,
    Unreadable,
};

bool writeFileAged(const QString &path, const QByteArray &bytes, int ageSeconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    struct timespec times[2] = {};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= ageSeconds;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// What is in the settings file's directory, sorted.
QStringList dirEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray garbage()
{
    // Fixed seed: a failure must be reproducible.
    QRandomGenerator random(20261222);
    QByteArray bytes(64 * 1024, '\0');
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void damagedFile_data();
    void damagedFile();
    void parsedAsChecked_data();
    void parsedAsChecked();
    void droppedSaveIsAFailedSave();
    void partlyReadFileDeletedGetsEveryKey();
    void partlyReadFileKeptByExitWithNothingToSave();
    void deadClientsLeftoversGo();
    void heldLockFileBoundsTheSave();
};

void TestSettingsFile::damagedFile_data()
{
    QTest::addColumn<Damage>("damage");
    // What a library that reads all it can may still find under "target_printer".
    QTest::addColumn<QStringList>("readable");

    const QStringList onlyEmpty{QString()};
    QTest::newRow("missing") << Damage::Missing << onlyEmpty;
    QTest::newRow("empty") << Damage::Empty << onlyEmpty;
    QTest::newRow("binary garbage") << Damage::BinaryGarbage << onlyEmpty;
    QTest::newRow("broken @Variant") << Damage::BrokenVariant << onlyEmpty;
    QTest::newRow("unterminated quote") << Damage::UnterminatedQuote << QStringList();
    QTest::newRow("directory in its place") << Damage::DirectoryInPlace << onlyEmpty;
    QTest::newRow(".config is a file") << Damage::ConfigIsAFile << onlyEmpty;
    // As root the permission bits do not stop anything; either outcome is fine then.
    QTest::newRow("read-only directory")
        << Damage::ReadOnlyDirectory << QStringList{QStringLiteral("http://kept:8077")};
    QTest::newRow("unreadable file")
        << Damage::Unreadable << QStringList{QString(), QStringLiteral("http://kept:8077")};
}

void TestSettingsFile::damagedFile()
{
    QFETCH(Damage, damage);
    QFETCH(QStringList, readable);

    // Each row has a path of its own: the library shares state between objects on one path.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("USER", QByteArray("../") + dir.path().mid(1).toUtf8());
    const QString config = dir.filePath(QStringLiteral(".config"));
    const QString path = config + QStringLiteral("/talvikclient.ini");
    QCOMPARE(QDir::cleanPath(settingsFilePath()), path);

    auto writeFile = [&](const QByteArray &content) {
        QVERIFY(QDir().mkpath(config));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };

    switch (damage) {
    case Damage::Missing:
        break;
    case Damage::Empty:
        writeFile(QByteArray());
        break;
    case Damage::BinaryGarbage:
        writeFile(garbage());
        break;
    case Damage::BrokenVariant:
        // Serialised values the library decodes itself: a type it does not know, a length
        // that runs past the end, a byte array that never closes.
        writeFile("[General]\n"
                  "target_printer=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\xffgarbage)\n"
                  "current_user=@Variant(\\0\\0\\0\\n\\xff\\xff\\xff\\xf0)\n"
                  "server_url=@ByteArray(\n"
                  "direct_info=@Variant(\n");
        break;
    case Damage::UnterminatedQuote:
        writeFile("[General]\ntarget_printer=\"http://open\ncurrent_user=\"\\\n");
        break;
    case Damage::DirectoryInPlace:
        QVERIFY(QDir().mkpath(path));
        break;
    case Damage::ConfigIsAFile: {
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    case Damage::ReadOnlyDirectory:
        writeFile("[General]\ntarget_printer=http://kept:8077\n");
        QVERIFY(QFile::setPermissions(config, QFile::ReadOwner | QFile::ExeOwner));
        break;
    case Damage::Unreadable:
        writeFile("[General]\ntarget_printer=http://kept:8077\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        break;
    }

    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        SettingsStore settings(settingsFilePath(), QString());
        SettingsValues values = settings.read().values;
        if (!readable.isEmpty())
            QVERIFY2(readable.contains(values.targetPrinter), qPrintable(values.targetPrinter));
        // Elsewhere only "target_printer" was ever set.
        if (damage != Damage::UnterminatedQuote && damage != Damage::BrokenVariant) {
            QCOMPARE(values.currentUser, QString());
            QCOMPARE(values.serverUrl, QString());
            QCOMPARE(values.directInfo, QString());
        }

        // The choices hold for the run, file or no file; the write says whether they got there.
        const QString json = QStringLiteral("{\"brand\":\"B,\\\"q\\\"\",\"ip\":\"10.0.0.5\"}");
        values.targetPrinter = QStringLiteral("http://new:8077");
        values.currentUser = QStringLiteral("Ærlig");
        values.directInfo = json;
        const QString reason = settings.write(values, {TARGET_PRINTER, CURRENT_USER, DIRECT_INFO});
        if (damage == Damage::BinaryGarbage)
            QCOMPARE(reason, QStringLiteral("not a text file"));
        if (damage == Damage::DirectoryInPlace)
            QCOMPARE(reason, QStringLiteral("Is a directory"));
        if (damage == Damage::ConfigIsAFile)
            QCOMPARE(reason, QStringLiteral("Not a directory"));
    }

    const bool writable = damage == Damage::Missing || damage == Damage::Empty ||
                          damage == Damage::BrokenVariant || damage == Damage::UnterminatedQuote;
    QFile file(path);
    const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (writable) {
        // The write replaced the damage: a fresh read in a new process would see this.
        QVERIFY2(written.contains("target_printer=http://new:8077"), written.left(400).constData());
    }
    // What cannot be read is not written over: it may be the user's, in a form not read here.
    if (damage == Damage::BinaryGarbage)
        QCOMPARE(written, before);

    // Leave the directory removable.
    QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

void TestSettingsFile::parsedAsChecked_data()
{
    QTest::addColumn<bool>("fifo"); // else a file of 64 MiB
    QTest::newRow("grown to 64 MiB") << false;
    QTest::newRow("a FIFO") << true;
}

// The file is checked, then something else is put in its place before the settings library
// parses it: the library parses what was checked, and nothing of the newcomer.
void TestSettingsFile::parsedAsChecked()
{
    QFETCH(bool, fifo);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path =
        QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/talvikclient.ini");
    const QString other = path + QStringLiteral(".other");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\ncurrent_user=alice\n");
    }
    const QByteArray otherSettings = "[General]\ncurrent_user=mallory\n";
    if (fifo) {
        QCOMPARE(::mkfifo(QFile::encodeName(other).constData(), 0600), 0);
    } else {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(otherSettings);
        QVERIFY(file.resize(64 * 1024 * 1024));
    }
    // A reader of the FIFO gets the other settings; none must ever come.
    std::atomic<bool> done{false};
    std::atomic<bool> fed{false};
    std::thread feeder;
    if (fifo) {
        feeder = std::thread([&] {
            const QByteArray native = QFile::encodeName(path);
            while (!done) {
                const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    fed = ::write(fd, otherSettings.constData(), size_t(otherSettings.size())) > 0;
                    ::close(fd);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    std::strcpy(swapPath, QFile::encodeName(path).constData());
    std::strcpy(swapWith, QFile::encodeName(other).constData());
    swapArmed = true;
    SettingsStore settings(path, QString());
    const SettingsRead read = settings.read();
    const bool swapped = !swapArmed.exchange(false);
    done = true;
    if (feeder.joinable())
        feeder.join();
    QVERIFY2(swapped, "the file was never replaced");
    QVERIFY(!fed);
    QCOMPARE(read.userFile.state, SettingsFileStatus::Read);
    QCOMPARE(read.values.currentUser, QStringLiteral("alice"));
}

// A save the library reports as done but that never reached the file is a failed save: said,
// and due again, so that the next save that works takes it along.
void TestSettingsFile::droppedSaveIsAFailedSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("talvikclient.ini"));
    const QByteArray before = "[General]\ncurrent_user=alice\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    SettingsStore settings(path, QString());
    SettingsValues values = settings.read().values;
    values.serverUrl = QStringLiteral("http://print.example");

    std::strcpy(dropPath, QFile::encodeName(path).constData());
    dropArmed = true;
    LogCapture log;
    const QString reason = settings.write(values, {SERVER_URL});
    dropArmed = false;
    QCOMPARE(reason, QStringLiteral("the settings library could not write it"));
    QCOMPARE(log.count(QStringLiteral("settings file not saved, the change holds until exit: ") +
                       path + QStringLiteral(": ") + reason),
             1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();

    // At exit the choice is still due.
    QCOMPARE(settings.write(values, {}), QString());
    const QSettings written(path, QSettings::IniFormat);
    QCOMPARE(written.value(SERVER_URL).toString(), QStringLiteral("http://print.example"));
    QCOMPARE(written.value(CURRENT_USER).toString(), QStringLiteral("alice"));
}

namespace {

// Keys before a section header left open: read in part.
const QByteArray partlyReadFile = "[General]\ncurrent_user=alice\n"
                                  "target_printer=http://station:9100\n"
                                  "[printing\nduplex=1\n";

} // namespace

// The file was read in part and is deleted while the client runs: the first save, though it
// is for one key, writes every key that was read as well, so that nothing read is lost.
void TestSettingsFile::partlyReadFileDeletedGetsEveryKey()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("talvikclient.ini"));
    QVERIFY(writeFileAged(path, partlyReadFile, 0));
    SettingsStore settings(path, QString());
    const SettingsRead read = settings.read();
    QCOMPARE(read.userFile.state, SettingsFileStatus::ReadInPart);
    QVERIFY(QFile::remove(path));

    SettingsValues values = read.values;
    values.serverUrl = QStringLiteral("http://print");
    QCOMPARE(settings.write(values, {SERVER_URL}), QString());
    const QSettings written(path, QSettings::IniFormat);
    QStringList keys = written.allKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{CURRENT_USER, SERVER_URL, TARGET_PRINTER}));
    QCOMPARE(written.value(CURRENT_USER).toString(), QStringLiteral("alice"));
    QCOMPARE(written.value(TARGET_PRINTER).toString(), QStringLiteral("http://station:9100"));
    QCOMPARE(written.value(SERVER_URL).toString(), QStringLiteral("http://print"));
}

// Nothing chosen during the run: the save at exit leaves a file read in part exactly as it
// is, the part the library could not read included, and writes nothing beside it.
void TestSettingsFile::partlyReadFileKeptByExitWithNothingToSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("talvikclient.ini"));
    QVERIFY(writeFileAged(path, partlyReadFile, 60));
    struct stat before;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
    {
        SettingsStore settings(path, QString());
        const SettingsRead read = settings.read();
        QCOMPARE(read.userFile.state, SettingsFileStatus::ReadInPart);
        QCOMPARE(settings.write(read.values, {}), QString());
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), partlyReadFile);
    struct stat after;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &after) == 0);
    QCOMPARE(after.st_ino, before.st_ino); // not replaced by the same bytes either
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(dirEntries(dir.path()), QStringList{QStringLiteral("talvikclient.ini")});
}

// Clients killed during their saves left the check's scratch file, the library's temporary
// copy and its lock files, one of them empty (killed before it wrote its pid): the next save
// neither waits for them (the library alone would freeze the tray for half a minute) nor
// leaves them there. What may be the user's own, or a save under way elsewhere, stays.
void TestSettingsFile::deadClientsLeftoversGo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("talvikclient.ini"));
    const int old = 120;
    QVERIFY(writeFileAged(path, "[General]\ncurrent_user=alice\n", old));
    const QStringList dead = {
        QStringLiteral(".talvikclient.ini.check-4194301"),
        QStringLiteral("talvikclient.ini.QxWmTb"),
        QStringLiteral("talvikclient.ini.lock"),
        QStringLiteral("talvikclient.ini.lock.rmlock"),
    };
    for (const QString &name : dead)
        QVERIFY(writeFileAged(dir.filePath(name),
                              name.contains(QStringLiteral("check"))  ? QByteArray(256 * 1024, '\n')
                              : name.endsWith(QStringLiteral("lock")) ? QByteArray()
                                                                      : QByteArray("[General]\n"),
                              // A lock file younger than the library's half minute.
                              name.contains(QStringLiteral("lock")) ? 2 : old));
    const QStringList kept = {
        QStringLiteral("talvikclient.ini.backup"), // the user's own copies
        QStringLiteral("talvikclient.ini.ORIGIN"),    QStringLiteral("talvikclient.ini.real"),
        QStringLiteral("talvikclient.ini.NbVcXz"), // a save under way elsewhere
        QStringLiteral(".talvikclient.ini.check-77"),
    };
    for (const QString &name : kept)
        QVERIFY(writeFileAged(
            dir.filePath(name), "[General]\ncurrent_user=bob\n",
            name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('z')) ? 0 : old));

    SettingsStore settings(path, QString());
    SettingsValues values = settings.read().values;
    values.serverUrl = QStringLiteral("http://print");
    QElapsedTimer save;
    save.start();
    QCOMPARE(settings.write(values, {SERVER_URL}), QString());
    // Bounded: the library waits 30 s for the empty lock file when left to itself.
    QVERIFY2(save.elapsed() < 3000, qPrintable(QString::number(save.elapsed())));

    QStringList expected = kept;
    expected.append(QStringLiteral("talvikclient.ini"));
    expected.sort();
    QCOMPARE(dirEntries(dir.path()), expected);
    const QSettings written(path, QSettings::IniFormat);
    QCOMPARE(written.value(CURRENT_USER).toString(), QStringLiteral("alice"));
    QCOMPARE(written.value(SERVER_URL).toString(), QStringLiteral("http://print"));
}

// A lock file another program holds now (a save under way on another workstation with the
// same home, or one that hangs): the save waits for it less than a second, then says why it
// did not save and leaves everything as it was; the next save, once the lock is gone, saves.
void TestSettingsFile::heldLockFileBoundsTheSave()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("talvikclient.ini"));
    const QByteArray before = "[General]\ncurrent_user=alice\n";
    QVERIFY(writeFileAged(path, before, 60));
    const QString lockPath = path + QStringLiteral(".lock");
    QVERIFY(writeFileAged(lockPath, "4242\nother\nelsewhere\n", 60));
    // As QLockFile holds it, on a descriptor of its own.
    const int holder = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QVERIFY(::flock(holder, LOCK_EX | LOCK_NB) == 0);

    SettingsStore settings(path, QString());
    SettingsValues values = settings.read().values;
    values.serverUrl = QStringLiteral("http://print");
    QString reason;
    std::atomic<bool> done(false);
    QElapsedTimer save;
    save.start();
    std::thread saving([&] {
        reason = settings.write(values, {SERVER_URL});
        done = true;
    });
    while (!done && save.elapsed() < 5000)
        QTest::qSleep(10);
    const qint64 elapsed = save.elapsed();
    if (!done)
        ::unlink(QFile::encodeName(lockPath).constData()); // lets the library go on
    saving.join();
    ::close(holder);
    QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
    QCOMPARE(reason, QStringLiteral("its lock file is held by another program: ") + lockPath);
    QVERIFY(QFile::exists(lockPath));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);

    // Nobody holds it any more: it goes, and the choice with it.
    QCOMPARE(settings.write(values, {}), QString());
    QVERIFY(!QFile::exists(lockPath));
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(SERVER_URL).toString(),
             QStringLiteral("http://print"));
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
