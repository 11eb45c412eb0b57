// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopbackhttppeer.h"
#include "machinedefaults.h"
#include "settingskeys.h"
#include "settingsstore.h"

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
    Missing,
    KeyAbsent,
    KeyEmpty,
    KeyValue
};
// How the machine-wide file stands.
enum class MachineFile
{
    Missing,
    KeyAbsent,
    KeyEmpty,
    KeyValue,
    Directory,
    Pipe,
    NoPermission,
    Malformed
};
// Where each of the four values is expected to come from.
enum class Source
{
    Empty,
    User,
    Machine
};

const QStringList ALL_KEYS = {TARGET_PRINTER, CURRENT_USER, SERVER_URL, DIRECT_INFO};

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
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Name, size and checksum of everything below a directory.
QStringList snapshot(const QString &dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray sum;
        if (it.fileInfo().isFile() && file.open(QIODevice::ReadOnly))
            sum = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex();
        entries.append(path + QLatin1Char(' ') + QString::number(it.fileInfo().size()) +
                       QLatin1Char(' ') + QString::fromLatin1(sum));
    }
    entries.sort();
    return entries;
}

} // namespace

Q_DECLARE_METATYPE(UserFile)
Q_DECLARE_METATYPE(MachineFile)
Q_DECLARE_METATYPE(Source)

class TestMachineDefaults : public QObject
{
    Q_OBJECT

private slots:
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
    void installedDefaultsAreKept();

private:
    QString userFilePath() const
    {
        return m_dir->path() + QStringLiteral("/user/talvikclient.ini");
    }
    QString machineDir() const { return m_dir->path() + QStringLiteral("/machine"); }

    QScopedPointer<QTemporaryDir> m_dir;
    QByteArray m_savedDirs;
    bool m_hadDirs = false;
};

void TestMachineDefaults::init()
{
    m_hadDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
    m_savedDirs = qgetenv("XDG_CONFIG_DIRS");
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestMachineDefaults::cleanup()
{
    if (m_hadDirs)
        qputenv("XDG_CONFIG_DIRS", m_savedDirs);
    else
        qunsetenv("XDG_CONFIG_DIRS");
    installMachineDefaults(MachineDefaults());
}

void TestMachineDefaults::searchedDirs_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QStringList>("dirs");
    QTest::newRow("unset") << false << QByteArray() << QStringList{QStringLiteral("/etc/xdg")};
    QTest::newRow("empty") << true << QByteArray() << QStringList{QStringLiteral("/etc/xdg")};
    QTest::newRow("two") << true << QByteArray("/opt/site/xdg:/etc/xdg")
                         << QStringList{QStringLiteral("/opt/site/xdg"),
                                        QStringLiteral("/etc/xdg")};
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
    QTest::addColumn<QStringList>("withFile"); // of the dirs "a", "b", "c", in this order
    QTest::addColumn<QString>("found");
    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("only the last") << QStringList{QStringLiteral("c")} << QStringLiteral("c");
    QTest::newRow("the first of two")
        << QStringList{QStringLiteral("b"), QStringLiteral("c")} << QStringLiteral("b");
}

void TestMachineDefaults::firstDirWithTheFile()
{
    QFETCH(QStringList, withFile);
    QFETCH(QString, found);
    QStringList dirs;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        const QString dir = m_dir->filePath(name);
        QVERIFY(QDir().mkpath(dir));
        dirs.append(dir);
        if (withFile.contains(name))
            QVERIFY(writeFile(dir + QStringLiteral("/talvikclient.ini"), "[General]\n"));
        else // a file of another name does not count
            QVERIFY(writeFile(dir + QStringLiteral("/talvikclient.conf"), "[General]\n"));
    }
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dirs.join(QLatin1Char(':'))));
    const QString expected =
        found.isEmpty() ? QString() : m_dir->filePath(found) + QStringLiteral("/talvikclient.ini");
    QCOMPARE(machineDefaultsFilePath(), expected);
}

void TestMachineDefaults::precedence_data()
{
    QTest::addColumn<UserFile>("user");
    QTest::addColumn<MachineFile>("machine");
    QTest::addColumn<Source>("source");
    QTest::addColumn<bool>("logged");

    QTest::newRow("no files") << UserFile::Missing << MachineFile::Missing << Source::Empty
                              << false;
    QTest::newRow("only machine-wide file")
        << UserFile::Missing << MachineFile::KeyValue << Source::Machine << false;
    QTest::newRow("user file without the key")
        << UserFile::KeyAbsent << MachineFile::KeyValue << Source::Machine << false;
    QTest::newRow("user's empty value wins")
        << UserFile::KeyEmpty << MachineFile::KeyValue << Source::Empty << false;
    QTest::newRow("user's value wins")
        << UserFile::KeyValue << MachineFile::KeyValue << Source::User << false;
    QTest::newRow("machine-wide file without the key")
        << UserFile::KeyAbsent << MachineFile::KeyAbsent << Source::Empty << false;
    QTest::newRow("machine-wide empty value")
        << UserFile::KeyAbsent << MachineFile::KeyEmpty << Source::Empty << false;
    QTest::newRow("user's value, no machine-wide file")
        << UserFile::KeyValue << MachineFile::Missing << Source::User << false;
    QTest::newRow("directory in place of the machine-wide file")
        << UserFile::KeyAbsent << MachineFile::Directory << Source::Empty << true;
    QTest::newRow("pipe in place of the machine-wide file")
        << UserFile::KeyValue << MachineFile::Pipe << Source::User << true;
    QTest::newRow("unreadable machine-wide file")
        << UserFile::KeyAbsent << MachineFile::NoPermission << Source::Empty << true;
    QTest::newRow("unreadable machine-wide file, user's value")
        << UserFile::KeyValue << MachineFile::NoPermission << Source::User << true;
    QTest::newRow("malformed machine-wide file")
        << UserFile::KeyAbsent << MachineFile::Malformed << Source::Empty << true;
    QTest::newRow("malformed machine-wide file, user's empty value")
        << UserFile::KeyEmpty << MachineFile::Malformed << Source::Empty << true;
}

void TestMachineDefaults::precedence()
{
    QFETCH(UserFile, user);
    QFETCH(MachineFile, machine);
    QFETCH(Source, source);
    QFETCH(bool, logged);

    if (machine == MachineFile::NoPermission && geteuid() == 0)
        QSKIP("root reads any file; the directory row covers an unreadable file as root");

    // Written by QSettings itself, so the JSON values are quoted as the library quotes them.
    if (user != UserFile::Missing) {
        QSettings file(userFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("other"), QStringLiteral("x"));
        for (const QString &key : ALL_KEYS) {
            if (user == UserFile::KeyEmpty)
                writeSettingsValue(file, key, QString());
            else if (user == UserFile::KeyValue)
                writeSettingsValue(file, key, userValue(key));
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
    case MachineFile::Malformed:
        // A section header that never closes, as a truncated or mistyped file has it.
        QVERIFY(writeFile(machinePath, "[General\nserver_url=http://print.example\n"));
        break;
    default: {
        QSettings file(machinePath, QSettings::IniFormat);
        file.setValue(QStringLiteral("other"), QStringLiteral("y"));
        for (const QString &key : ALL_KEYS) {
            if (machine == MachineFile::KeyEmpty)
                writeSettingsValue(file, key, QString());
            else if (machine == MachineFile::KeyValue || machine == MachineFile::NoPermission)
                writeSettingsValue(file, key, machineValue(key));
        }
        break;
    }
    }
    // The search passes a directory without the file on its way.
    const QString emptyDir = m_dir->filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(emptyDir));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(emptyDir + QLatin1Char(':') + machineDir()));
    const QStringList before = snapshot(machineDir());
    if (machine == MachineFile::NoPermission)
        QVERIFY(QFile::setPermissions(machinePath, QFileDevice::Permissions()));

    LogCapture log;
    SettingsValues values;
    {
        const QSettings settings(userFilePath(), QSettings::IniFormat);
        values = readSettingsValues(settings, MachineDefaults::readFile(machineDefaultsFilePath()));
    }
    const QHash<QString, QString> got = {{TARGET_PRINTER, values.targetPrinter},
                                         {CURRENT_USER, values.currentUser},
                                         {SERVER_URL, values.serverUrl},
                                         {DIRECT_INFO, values.directInfo}};
    for (const QString &key : ALL_KEYS) {
        const QString expected = source == Source::User      ? userValue(key)
                                 : source == Source::Machine ? machineValue(key)
                                                             : QString();
        QVERIFY2(got.value(key) == expected,
                 qPrintable(key + QStringLiteral(": ") + got.value(key)));
    }

    const QString prefix =
        QStringLiteral("machine-wide defaults ignored: \"") + machinePath + QStringLiteral("\" \"");
    int lines = 0;
    for (const QString &line : log.lines()) {
        if (line.startsWith(prefix) && line.endsWith(QLatin1Char('"')) &&
            line.size() > prefix.size() + 1)
            ++lines;
    }
    QCOMPARE(lines, logged ? 1 : 0);
    QCOMPARE(log.lines().size(), lines);

    if (machine == MachineFile::NoPermission)
        QFile::setPermissions(machinePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(snapshot(machineDir()), before);
    if (user == UserFile::Missing)
        QVERIFY(!QFile::exists(userFilePath()));
}

// A print station on a port the printer dialog would refuse is still taken as given, as the
// same value in the user's own file would be.
void TestMachineDefaults::valueTheFlowsRejectIsKept()
{
    const QString machinePath = machineDir() + QStringLiteral("/talvikclient.ini");
    QVERIFY(writeFile(machinePath, "[General]\ntarget_printer=http://station:5000\n"
                                   "server_url=http://print.example/with/path\n"
                                   "direct_info=not json\n"));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machineDir()));
    const QSettings settings(userFilePath(), QSettings::IniFormat);
    const SettingsValues values =
        readSettingsValues(settings, MachineDefaults::readFile(machineDefaultsFilePath()));
    QCOMPARE(values.targetPrinter, QStringLiteral("http://station:5000"));
    QCOMPARE(values.serverUrl, QStringLiteral("http://print.example/with/path"));
    QCOMPARE(values.directInfo, QStringLiteral("not json"));
    QCOMPARE(values.currentUser, QString());
}

// The example the package ships is what an administrator copies to /etc/xdg.
void TestMachineDefaults::shippedExampleReads()
{
    LogCapture log;
    const MachineDefaults defaults =
        MachineDefaults::readFile(QStringLiteral(TALVIK_EXAMPLE_MACHINE_DEFAULTS));
    QCOMPARE(log.lines(), QStringList());
    QCOMPARE(defaults.value(SERVER_URL), QStringLiteral("http://print.example.org"));
    QCOMPARE(defaults.value(TARGET_PRINTER), QStringLiteral("http://station.example.org:9100"));
    QCOMPARE(
        defaults.value(DIRECT_INFO),
        QStringLiteral(R"({"brand":"Kyocera","deviceName":"Floor 2 east","ip":"192.168.10.21"})"));
    QVERIFY(!defaults.contains(CURRENT_USER));
}

void TestMachineDefaults::installedDefaultsAreKept()
{
    QVERIFY(!installedMachineDefaults().contains(SERVER_URL));
    const QString machinePath = machineDir() + QStringLiteral("/talvikclient.ini");
    QVERIFY(writeFile(machinePath, "[General]\nserver_url=http://print.example\n"));
    installMachineDefaults(MachineDefaults::readFile(machinePath));
    // Read once: a later change of the file does not reach the installed values.
    QVERIFY(writeFile(machinePath, "[General]\nserver_url=http://elsewhere\n"));
    QCOMPARE(installedMachineDefaults().value(SERVER_URL), QStringLiteral("http://print.example"));
    QVERIFY(!installedMachineDefaults().contains(TARGET_PRINTER));
}

QTEST_GUILESS_MAIN(TestMachineDefaults)
#include "tst_machinedefaults.moc"
