// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingskeys.h"
#include "core/settingsstore.h"
#include "support/logcapture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How the user's own file stands for every key of a case.
enum class UserFile
{
    // No file is created, and precedence checks that reading does not create one either.
    Missing,
    // The file exists but holds just the unrelated key "other".
    KeyAbsent,
    // The key is present with an empty value. That counts as the user's choice and hides the
    // machine-wide value, unlike KeyAbsent.
    KeyEmpty,
    KeyValue
};
// How the machine-wide file stands.
enum class MachineFile
{
    // The directory exists but is empty, so the search finds nothing in it.
    Missing,
    KeyAbsent,
    KeyEmpty,
    KeyValue,
    // A directory bearing the file's name. The search passes over it, so nothing is logged.
    Directory,
    // A pipe bearing the file's name. The search does find it, and the read must report it without
    // waiting for a writer.
    Pipe,
    // Holds the same values as KeyValue, but its permissions are taken away just before the read.
    NoPermission,
    // Holds the same values as KeyValue, followed by a section header without its closing bracket.
    Malformed
};
// Where each of the four values is expected to come from.
enum class Source
{
    // Stands both for no value anywhere and for an empty value that won.
    Empty,
    User,
    Machine
};

// A case puts all four keys in the same state, so one row checks the rule for each of them.
const QStringList ALL_KEYS = {TARGET_PRINTER, CURRENT_USER, SERVER_URL, DIRECT_INFO};

// Differs from machineValue for every key, so a comparison shows which file a value came from. Any
// key not named above the last return gets the JSON, whose quotes and commas also test how the INI
// file escapes them.
QString userValue(const QString &key)
{
    if (key == TARGET_PRINTER)
        return QStringLiteral("https://own-station:9443");
    if (key == CURRENT_USER)
        return QStringLiteral("alice");
    if (key == SERVER_URL)
        return QStringLiteral("http://own-server");
    return QStringLiteral("{\"brand\":\"Own\",\"deviceName\":\"Desk, left\",\"ip\":\"10.9.9.9\"}");
}

// The machine-wide counterpart of userValue, with the same fall-through to JSON for the last key.
QString machineValue(const QString &key)
{
    if (key == TARGET_PRINTER)
        return QStringLiteral("http://station.example:9100");
    if (key == CURRENT_USER)
        return QStringLiteral("kiosk");
    if (key == SERVER_URL)
        return QStringLiteral("http://print.example");
    return QStringLiteral(
        "{\"brand\":\"Kyocera\",\"deviceName\":\"Floor 2\",\"ip\":\"192.168.10.21\"}");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The user and machine directories do not exist in a fresh temporary directory. If creating
    // one fails, the open below fails too and the caller sees false.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Name, size and checksum of everything below a directory.
QStringList snapshot(const QString &dir)
{
    QStringList entries;
    // Hidden and System entries are included so that a stray lock file, or the pipe of a case, is
    // part of the comparison.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray sum;
        // The isFile test comes first because opening a pipe nobody writes to would block. A pipe,
        // a directory or an unreadable file gets an empty checksum.
        if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
            sum = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        entries.append(path + QLatin1Char(' ') + QString::number(it.fileInfo().size()) +
                       QLatin1Char(' ') + QString::fromLatin1(sum));
    }
    // The iterator promises no order, and two snapshots are compared as lists.
    entries.sort();
    return entries;
}

} // namespace

// The enums need a metatype to serve as columns in the data tables, and the macro must stand
// outside any namespace.
Q_DECLARE_METATYPE(UserFile)
Q_DECLARE_METATYPE(MachineFile)
Q_DECLARE_METATYPE(Source)

class TestMachineDefaults : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row, so every row has its own empty directory and the environment as
    // it was found.
    void init();
    void cleanup();
    void searchedDirs_data();
    void searchedDirs();
    void firstDirWithTheFile_data();
    void firstDirWithTheFile();
    void precedence_data();
    void precedence();
    void valueTheFlowsRejectIsKept();
    void shippedExampleReads();

private:
    // A path only: the "user" directory is not made here, so a test that writes no user file can
    // check that none has appeared.
    QString userFilePath() const
    {
        return m_dir->path() + QStringLiteral("/user/talvikclient.ini");
    }
    QString machineDir() const { return m_dir->path() + QStringLiteral("/machine"); }

    QScopedPointer<QTemporaryDir> m_dir;
    // The environment belongs to the whole process, so cleanup puts this back before the next row.
    QByteArray m_savedDirs;
    // Needed beside the saved bytes, because qgetenv returns an empty array both for an unset
    // variable and for one set to nothing.
    bool m_hadDirs = false;
};

void TestMachineDefaults::init()
{
    m_hadDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
    m_savedDirs = qgetenv("XDG_CONFIG_DIRS");
    // Replacing the pointer deletes the directory of the previous row with all it held.
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestMachineDefaults::cleanup()
{
    // Restores "unset" as such instead of setting an empty value. This also runs after a failed
    // row, since Qt Test calls cleanup either way.
    if (m_hadDirs)
        qputenv("XDG_CONFIG_DIRS", m_savedDirs);
    else
        qunsetenv("XDG_CONFIG_DIRS");
}

void TestMachineDefaults::searchedDirs_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QStringList>("dirs");
    QTest::newRow("unset") << false << QByteArray() << QStringList{QStringLiteral("/etc/xdg")};
    // An empty variable counts as an unset one, not as an empty list of directories.
    QTest::newRow("empty") << true << QByteArray() << QStringList{QStringLiteral("/etc/xdg")};
    QTest::newRow("two") << true << QByteArray("/opt/site/xdg:/etc/xdg")
                         << QStringList{QStringLiteral("/opt/site/xdg"),
                                        QStringLiteral("/etc/xdg")};
    // Split at the colons, the text gives "", "/a", "", "relative/dir", "./b" and "/b/". Just the
    // two that start with a slash remain, in their order, and the trailing slash of "/b/" is kept.
    QTest::newRow("empty and relative entries skipped")
        << true << QByteArray(":/a::relative/dir:./b:/b/")
        << QStringList{QStringLiteral("/a"), QStringLiteral("/b/")};
}

void TestMachineDefaults::searchedDirs()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, variable);
    QFETCH(QStringList, dirs);
    if (set)
        qputenv("XDG_CONFIG_DIRS", variable);
    else
        qunsetenv("XDG_CONFIG_DIRS");
    QCOMPARE(machineConfigDirs(), dirs);
}

void TestMachineDefaults::firstDirWithTheFile_data()
{
    QTest::addColumn<QStringList>("withFile");      // of the dirs "a", "b", "c", in this order
    QTest::addColumn<QStringList>("withDirectory"); // a directory of the file's name
    QTest::addColumn<QStringList>("withFifo");
    QTest::addColumn<QString>("found");
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString c = QStringLiteral("c");
    QTest::newRow("none") << QStringList() << QStringList() << QStringList() << QString();
    QTest::newRow("only the last") << QStringList{c} << QStringList() << QStringList() << c;
    // Both b and c hold the file, so this row fixes the direction of the search: the earlier
    // directory wins.
    QTest::newRow("the first of two") << QStringList{b, c} << QStringList() << QStringList() << b;
    // Existence alone is not enough, or the directory in a would be returned and the real file in
    // c never reached.
    QTest::newRow("a directory does not hide a later file")
        << QStringList{c} << QStringList{a, b} << QStringList() << c;
    QTest::newRow("only a directory")
        << QStringList() << QStringList{b} << QStringList() << QString();
    // Anything else of that name is the administrator's file, and reported when read.
    QTest::newRow("a pipe is found, not passed over")
        << QStringList{c} << QStringList() << QStringList{b} << b;
}

void TestMachineDefaults::firstDirWithTheFile()
{
    QFETCH(QStringList, withFile);
    QFETCH(QStringList, withDirectory);
    QFETCH(QStringList, withFifo);
    QFETCH(QString, found);
    QStringList dirs;
    // Creates all three directories whatever the row, so a miss comes from what they contain and
    // not from a missing path. A name goes through one branch, and withFile is asked first.
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        const QString dir = m_dir->filePath(name);
        QVERIFY(QDir().mkpath(dir));
        dirs.append(dir);
        const QString path = dir + QStringLiteral("/talvikclient.ini");
        if (withFile.contains(name))
            QVERIFY(writeFile(path, "[General]\n"));
        else if (withDirectory.contains(name))
            QVERIFY(QDir().mkpath(path));
        else if (withFifo.contains(name))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else // a file of another name does not count
            QVERIFY(writeFile(dir + QStringLiteral("/talvikclient.conf"), "[General]\n"));
    }
    // The directories go in as a, b, c, joined by the separator that machineConfigDirs splits at.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dirs.join(QLatin1Char(':'))));
    // When nothing is to be found, the expected path is an empty string.
    const QString expected =
        found.isEmpty() ? QString() : m_dir->filePath(found) + QStringLiteral("/talvikclient.ini");
    QCOMPARE(machineDefaultsFilePath(), expected);
}

void TestMachineDefaults::precedence_data()
{
    QTest::addColumn<UserFile>("user");
    QTest::addColumn<MachineFile>("machine");
    QTest::addColumn<Source>("source");
    // Just the start is given, because the rest of the line holds the temporary path and a reason.
    QTest::addColumn<QString>("logged"); // how the one log line starts; empty: none
    const QString none;
    const QString ignored = QStringLiteral("machine-wide defaults ignored: ");
    const QString inPart = QStringLiteral("machine-wide defaults read in part: ");

    QTest::newRow("no files") << UserFile::Missing << MachineFile::Missing << Source::Empty << none;
    QTest::newRow("only machine-wide file")
        << UserFile::Missing << MachineFile::KeyValue << Source::Machine << none;
    QTest::newRow("user file without the key")
        << UserFile::KeyAbsent << MachineFile::KeyValue << Source::Machine << none;
    // Presence of the key decides, not its content, so a user can blank a value that the site
    // sets.
    QTest::newRow("user's empty value wins")
        << UserFile::KeyEmpty << MachineFile::KeyValue << Source::Empty << none;
    QTest::newRow("user's value wins")
        << UserFile::KeyValue << MachineFile::KeyValue << Source::User << none;
    QTest::newRow("machine-wide file without the key")
        << UserFile::KeyAbsent << MachineFile::KeyAbsent << Source::Empty << none;
    QTest::newRow("machine-wide empty value")
        << UserFile::KeyAbsent << MachineFile::KeyEmpty << Source::Empty << none;
    QTest::newRow("user's value, no machine-wide file")
        << UserFile::KeyValue << MachineFile::Missing << Source::User << none;
    // Passed over, as a directory without the file is.
    QTest::newRow("directory in place of the machine-wide file")
        << UserFile::KeyAbsent << MachineFile::Directory << Source::Empty << none;
    // The fault in the machine-wide file is logged even though the user's file supplies every
    // value.
    QTest::newRow("pipe in place of the machine-wide file")
        << UserFile::KeyValue << MachineFile::Pipe << Source::User << ignored;
    QTest::newRow("unreadable machine-wide file")
        << UserFile::KeyAbsent << MachineFile::NoPermission << Source::Empty << ignored;
    QTest::newRow("unreadable machine-wide file, user's value")
        << UserFile::KeyValue << MachineFile::NoPermission << Source::User << ignored;
    // What the library could read before the fault is used.
    QTest::newRow("malformed machine-wide file")
        << UserFile::KeyAbsent << MachineFile::Malformed << Source::Machine << inPart;
    QTest::newRow("malformed machine-wide file, user's empty value")
        << UserFile::KeyEmpty << MachineFile::Malformed << Source::Empty << inPart;
}

void TestMachineDefaults::precedence()
{
    QFETCH(UserFile, user);
    QFETCH(MachineFile, machine);
    QFETCH(Source, source);
    QFETCH(QString, logged);

    // Removing permissions does not stop root from reading, so the file would be read and the row
    // would fail for no good reason.
    if (machine == MachineFile::NoPermission && geteuid() == 0)
        QSKIP("root reads any file; the directory row covers an unreadable file as root");

    // Written by QSettings itself, so the JSON values are quoted as the library quotes them.
    if (user != UserFile::Missing) {
        // Leaving this block destroys the QSettings object, which writes the file out before the
        // store reads it.
        QSettings file(userFilePath(), QSettings::IniFormat);
        // The unrelated key makes sure a file is written for KeyAbsent, where the loop below sets
        // nothing.
        file.setValue(QStringLiteral("other"), QStringLiteral("x"));
        for (const QString &key : ALL_KEYS) {
            if (user == UserFile::KeyEmpty)
                file.setValue(key, QString());
            else if (user == UserFile::KeyValue)
                file.setValue(key, userValue(key));
        }
    }
    const QString machinePath = machineDir() + QStringLiteral("/talvikclient.ini");
    switch (machine) {
    case MachineFile::Missing:
        QVERIFY(QDir().mkpath(machineDir()));
        break;
    case MachineFile::Directory:
        QVERIFY(QDir().mkpath(machinePath));
        break;
    case MachineFile::Pipe:
        // Nobody writes to it: opening it for reading would wait for ever.
        QVERIFY(QDir().mkpath(machineDir()));
        QCOMPARE(mkfifo(QFile::encodeName(machinePath).constData(), 0644), 0);
        break;
    // Covers the five states that start as a regular file: KeyAbsent, KeyEmpty, KeyValue,
    // NoPermission and Malformed. The braces end the life of the QSettings object, so its contents
    // are on disk before the fault is appended below.
    default: {
        QSettings file(machinePath, QSettings::IniFormat);
        file.setValue(QStringLiteral("other"), QStringLiteral("y"));
        for (const QString &key : ALL_KEYS) {
            if (machine == MachineFile::KeyEmpty)
                file.setValue(key, QString());
            else if (machine == MachineFile::KeyValue || machine == MachineFile::NoPermission ||
                     machine == MachineFile::Malformed)
                file.setValue(key, machineValue(key));
        }
        break;
    }
    }
    if (machine == MachineFile::Malformed) {
        // After good keys, a section header that never closes, as a truncated or mistyped
        // file has it.
        QFile file(machinePath);
        // Append keeps the good keys in front of the fault. The rows with this file expect those
        // values to be used.
        QVERIFY(file.open(QIODevice::Append));
        file.write("[site\nother=1\n");
    }
    // The search passes a directory without the file on its way.
    const QString emptyDir = m_dir->filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(emptyDir));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(emptyDir + QLatin1Char(':') + machineDir()));
    // Must come before the permissions are removed, since the checksum needs to read the file.
    const QStringList before = snapshot(machineDir());
    if (machine == MachineFile::NoPermission)
        QVERIFY(QFile::setPermissions(machinePath, QFileDevice::Permissions()));

    // Starts after the test's own files are written, so the count of lines at the end is about the
    // store alone.
    LogCapture log;
    SettingsValues values;
    {
        // The store is gone before anything is checked, so a write made on its destruction would
        // show in the snapshot too.
        SettingsStore settings(userFilePath(), machineDefaultsFilePath());
        values = settings.read().values;
    }
    const QHash<QString, QString> got = {{TARGET_PRINTER, values.targetPrinter},
                                         {CURRENT_USER, values.currentUser},
                                         {SERVER_URL, values.serverUrl},
                                         {DIRECT_INFO, values.directInfo}};
    for (const QString &key : ALL_KEYS) {
        const QString expected = source == Source::User      ? userValue(key)
                                 : source == Source::Machine ? machineValue(key)
                                                             : QString();
        // The message names the key and the value found, as a bare failure inside the loop would
        // not tell which of the four was wrong.
        QVERIFY2(got.value(key) == expected,
                 qPrintable(key + QStringLiteral(": ") + got.value(key)));
    }

    // With logged set to "machine-wide defaults ignored: " the line must go on with the quoted
    // path and then an opening quote for the reason.
    const QString prefix = logged + QLatin1Char('"') + machinePath + QStringLiteral("\" \"");
    int lines = 0;
    for (const QString &line : log.lines()) {
        // The closing quote takes one character, so a line longer than the prefix plus one has a
        // reason that is not empty.
        if (line.startsWith(prefix) && line.endsWith(QLatin1Char('"')) &&
            line.size() > prefix.size() + 1)
            ++lines;
    }
    QCOMPARE(lines, logged.isEmpty() ? 0 : 1);
    // An ignored file locks nothing either, and the log says so once.
    const bool ignored = logged.startsWith(QStringLiteral("machine-wide defaults ignored"));
    const QString noLock =
        QStringLiteral("no key is locked, as the machine-wide defaults are ignored: \"") +
        machinePath + QLatin1Char('"');
    // An ignored file is expected to give this exact line once; a file read in part, or none at
    // all, must not give it.
    QCOMPARE(log.lines().count(noLock), ignored ? 1 : 0);
    // Bounds the whole log: two lines for an ignored file, one for a file read in part, none
    // otherwise. A line the checks above do not recognise fails here.
    QCOMPARE(log.lines().size(), lines + (ignored ? 1 : 0));

    // Gives read access back so that the checksum can be taken again. The snapshot does not record
    // permissions, so this change does not count as a difference.
    if (machine == MachineFile::NoPermission)
        QFile::setPermissions(machinePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Reading must leave nothing behind in the machine-wide directory: no changed file, no lock
    // file and no new entry.
    QCOMPARE(snapshot(machineDir()), before);
    if (user == UserFile::Missing)
        QVERIFY(!QFile::exists(userFilePath()));
}

// A print station on a port the printer dialog would refuse is still taken as given, as the
// same value in the user's own file would be.
void TestMachineDefaults::valueTheFlowsRejectIsKept()
{
    const QString machinePath = machineDir() + QStringLiteral("/talvikclient.ini");
    // There is no user file, so these values reach the result unopposed. Port 5000, a path after
    // the host and text that is not JSON must all come through unchanged, and current_user is left
    // out to stay empty.
    QVERIFY(writeFile(machinePath, "[General]\ntarget_printer=http://station:5000\n"
                                   "server_url=http://print.example/with/path\n"
                                   "direct_info=not json\n"));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machineDir()));
    SettingsStore settings(userFilePath(), machineDefaultsFilePath());
    const SettingsValues values = settings.read().values;
    QCOMPARE(values.targetPrinter, QStringLiteral("http://station:5000"));
    QCOMPARE(values.serverUrl, QStringLiteral("http://print.example/with/path"));
    QCOMPARE(values.directInfo, QStringLiteral("not json"));
    QCOMPARE(values.currentUser, QString());
}

// The example the package ships is what an administrator copies to /etc/xdg.
void TestMachineDefaults::shippedExampleReads()
{
    LogCapture log;
    // The path of the example comes in as a compile-time definition. With no user file present,
    // whatever is read comes from the example.
    SettingsStore settings(userFilePath(), QStringLiteral(TALVIK_EXAMPLE_MACHINE_DEFAULTS));
    const SettingsRead read = settings.read();
    // An empty log means the example has no fault to report and locks no key, as either would
    // write a line.
    QCOMPARE(log.lines(), QStringList());
    QCOMPARE(read.machineFile.state, SettingsFileStatus::Read);
    QCOMPARE(read.values.serverUrl, QStringLiteral("http://print.example.org"));
    QCOMPARE(read.values.targetPrinter, QStringLiteral("http://station.example.org:9100"));
    // The raw string is the JSON after the INI quoting has been undone, so the example's escaping
    // must give exactly this text.
    QCOMPARE(
        read.values.directInfo,
        QStringLiteral(R"({"brand":"Kyocera","deviceName":"Floor 2 east","ip":"192.168.10.21"})"));
    QCOMPARE(read.values.currentUser, QString());
}

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestMachineDefaults)
#include "tst_machinedefaults.moc"
