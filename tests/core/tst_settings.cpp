// SPDX-License-Identifier: GPL-3.0-or-later
#include "loopbackhttppeer.h"
#include "settingskeys.h"
#include "settingsstore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Exercises the settings store against real INI files, checking both what it reads back and what
// it leaves on disk. Apart from the path check, the tests point USER at a temporary directory,
// build a SettingsStore on settingsFilePath(), and pass it a SettingsValues with the list of keys
// to store. A plain QSettings then serves as an independent reader of the file, or plays another
// program editing it. QtTest runs init() and cleanup() around each test function and data row, so
// USER and the directory start afresh.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pathFromUser_data();
    void pathFromUser();
    void freshAccountReadsEmpty();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void emptyValueKeepsKey();
    void writeLeavesOtherKeys();
    void symlinkedFile();
    void fourValuesByKey();

private:
    QString pointUserAtTempDir();

    QScopedPointer<QTemporaryDir> m_dir;
    QByteArray m_savedUser;
    // Tells an unset USER from an empty one: qgetenv() returns an empty array for both, and
    // cleanup() has to restore the difference.
    bool m_hadUser = false;
};

void TestSettings::init()
{
    m_hadUser = qEnvironmentVariableIsSet("USER");
    m_savedUser = qgetenv("USER");
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

void TestSettings::cleanup()
{
    if (m_hadUser)
        qputenv("USER", m_savedUser);
    else
        qunsetenv("USER");
}

// "/home/" + USER resolves into the temporary directory.
QString TestSettings::pointUserAtTempDir()
{
    // With the directory /tmp/t1, mid(1) drops the leading slash and USER becomes "../tmp/t1", so
    // the client's path is "/home/../tmp/t1/.config/talvikclient.ini". The file system resolves
    // the "..", so /home has to exist. The returned path is the plain form of the same file.
    qputenv("USER", (QStringLiteral("../") + m_dir->path().mid(1)).toUtf8());
    return m_dir->path() + QStringLiteral("/.config/talvikclient.ini");
}

void TestSettings::pathFromUser_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << true << QByteArray("alice")
                           << QStringLiteral("/home/alice/.config/talvikclient.ini");
    QTest::newRow("utf-8") << true << QByteArray("j\xc3\xbcrgen")
                           << QString::fromUtf8("/home/j\xc3\xbcrgen/.config/talvikclient.ini");
    // The double slash is expected as it stands: the raw strings are compared, with no path
    // cleaning. An unset USER, in the next row, gives the same path as an empty one.
    QTest::newRow("empty") << true << QByteArray()
                           << QStringLiteral("/home//.config/talvikclient.ini");
    QTest::newRow("unset") << false << QByteArray()
                           << QStringLiteral("/home//.config/talvikclient.ini");
}

void TestSettings::pathFromUser()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, user);
    QFETCH(QString, path);
    if (set)
        qputenv("USER", user);
    else
        qunsetenv("USER");
    // HOME plays no part.
    const QByteArray home = qgetenv("HOME");
    // A path built from HOME would start with /elsewhere and fail the comparison. The old value is
    // put back afterwards, since the whole process shares the environment.
    qputenv("HOME", "/elsewhere");
    QCOMPARE(settingsFilePath(), path);
    qputenv("HOME", home);
}

void TestSettings::freshAccountReadsEmpty()
{
    const QString file = pointUserAtTempDir();
    QCOMPARE(QDir::cleanPath(settingsFilePath()), file);
    SettingsStore settings(settingsFilePath(), QString());
    LogCapture log;
    const SettingsRead read = settings.read();
    QCOMPARE(read.values.targetPrinter, QString());
    QCOMPARE(read.values.currentUser, QString());
    QCOMPARE(read.values.serverUrl, QString());
    QCOMPARE(read.values.directInfo, QString());
    QCOMPARE(read.userFile.state, SettingsFileStatus::Missing);
    QCOMPARE(read.machineFile.state, SettingsFileStatus::Missing);
    QCOMPARE(settings.fileNotReadInFull(), QString());
    // Missing files are a normal start: reading reports them through the two states, logs nothing
    // and does not create the file.
    QVERIFY(log.lines().isEmpty());
    QVERIFY(!QFile::exists(file));
    // Nothing set: nothing to write, not even at exit.
    QCOMPARE(settings.write(read.values, {}), QString());
    QVERIFY(!QFile::exists(file));

    SettingsValues values = read.values;
    values.currentUser = QStringLiteral("alice");
    // The key list decides what is stored, and an empty returned string stands for success.
    // Nothing has made .config yet, so this first write has to create the directory too.
    QCOMPARE(settings.write(values, {CURRENT_USER}), QString());
    QVERIFY(QFile::exists(file));
    // Only what was set is written.
    QCOMPARE(QSettings(file, QSettings::IniFormat).allKeys(), QStringList{CURRENT_USER});
}

void TestSettings::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // In an INI file a bare semicolon starts a comment, commas split a value into a list and
    // quotes delimit it, so this value survives only if it is quoted and escaped.
    QTest::newRow("direct info json")
        << DIRECT_INFO
        << QStringLiteral("{\"brand\":\"HP, Inc.\",\"deviceName\":\"a;b=c\",\"ip\":\"10.0.0.7\"}");
    QTest::newRow("non-ascii user")
        << CURRENT_USER << QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89 M\xc3\xbcller");
    QTest::newRow("target printer") << TARGET_PRINTER << QStringLiteral("https://print-1:8077");
    // Unquoted, this would read back as a list of three items, for which toString() gives an empty
    // string.
    QTest::newRow("list-like text") << SERVER_URL << QStringLiteral("a, b, c");
    QTest::newRow("spaces kept") << SERVER_URL << QStringLiteral("  http://x  ");
}

void TestSettings::valuesRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString file = pointUserAtTempDir();
    {
        // This store is gone before the file is examined, so the checks below cannot be answered
        // from its memory.
        SettingsStore settings(settingsFilePath(), QString());
        SettingsValues values = settings.read().values;
        if (key == TARGET_PRINTER)
            values.targetPrinter = value;
        else if (key == CURRENT_USER)
            values.currentUser = value;
        else if (key == SERVER_URL)
            values.serverUrl = value;
        else
            values.directInfo = value;
        QCOMPARE(settings.write(values, {key}), QString());
    }
    // The file is the library's own INI: it reads it back the same.
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(key).toString(), value);
    SettingsStore settings(settingsFilePath(), QString());
    const SettingsRead read = settings.read();
    QCOMPARE(read.userFile.state, SettingsFileStatus::Read);
    QCOMPARE(settingsValue(read.values, key), value);
}

void TestSettings::emptyValueKeepsKey()
{
    const QString file = pointUserAtTempDir();
    {
        SettingsStore settings(settingsFilePath(), QString());
        SettingsValues values = settings.read().values;
        values.serverUrl = QStringLiteral("http://print");
        QCOMPARE(settings.write(values, {SERVER_URL}), QString());
        values.serverUrl = QString();
        QCOMPARE(settings.write(values, {SERVER_URL}), QString());
    }
    QSettings settings(file, QSettings::IniFormat);
    // value() gives an empty string for a missing key too, so contains() is what shows that the
    // key was kept and not removed.
    QVERIFY(settings.contains(SERVER_URL));
    QCOMPARE(settings.value(SERVER_URL).toString(), QString());
}

// Each write changes only the keys set: another program's key, and a change another program
// made to a key this run never set, stay as they are.
void TestSettings::writeLeavesOtherKeys()
{
    const QString file = pointUserAtTempDir();
    QDir().mkpath(QFileInfo(file).path());
    {
        // The block matters: QSettings writes pending changes out in its destructor, so the file
        // is complete before the store reads it.
        QSettings other(file, QSettings::IniFormat);
        other.setValue(CURRENT_USER, QStringLiteral("alice"));
        other.setValue(QStringLiteral("other"), QStringLiteral("x"));
    }
    SettingsStore settings(settingsFilePath(), QString());
    SettingsValues values = settings.read().values;
    {
        QSettings other(file, QSettings::IniFormat);
        // The values read above still hold "alice". A write that stored the whole struct, and not
        // just SERVER_URL, would put "alice" back over "bob".
        other.setValue(CURRENT_USER, QStringLiteral("bob"));
    }
    values.serverUrl = QStringLiteral("http://print");
    QCOMPARE(settings.write(values, {SERVER_URL}), QString());
    QSettings written(file, QSettings::IniFormat);
    QCOMPARE(written.value(CURRENT_USER).toString(), QStringLiteral("bob"));
    QCOMPARE(written.value(QStringLiteral("other")).toString(), QStringLiteral("x"));
    QCOMPARE(written.value(SERVER_URL).toString(), QStringLiteral("http://print"));
}

// A settings file kept elsewhere and linked into place, as dotfile managers do: read through
// the link, and written where it points, the link staying a link.
void TestSettings::symlinkedFile()
{
    const QString file = pointUserAtTempDir();
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    const QString kept = m_dir->filePath(QStringLiteral("dotfiles/talvikclient.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(kept).path()));
    {
        QFile real(kept);
        QVERIFY(real.open(QIODevice::WriteOnly));
        real.write("[General]\ncurrent_user=alice\n");
    }
    QVERIFY(QFile::link(kept, file));

    SettingsStore settings(settingsFilePath(), QString());
    const SettingsRead read = settings.read();
    QCOMPARE(read.userFile.state, SettingsFileStatus::Read);
    QCOMPARE(read.values.currentUser, QStringLiteral("alice"));
    SettingsValues values = read.values;
    values.serverUrl = QStringLiteral("http://print");
    QCOMPARE(settings.write(values, {SERVER_URL}), QString());

    // Saving by renaming a new file over the path would replace the link with a regular file, and
    // the kept file would stay at its old content.
    QVERIFY(QFileInfo(file).isSymLink());
    const QSettings written(kept, QSettings::IniFormat);
    QCOMPARE(written.value(CURRENT_USER).toString(), QStringLiteral("alice"));
    QCOMPARE(written.value(SERVER_URL).toString(), QStringLiteral("http://print"));
}

void TestSettings::fourValuesByKey()
{
    const QString file = pointUserAtTempDir();
    QDir().mkpath(QFileInfo(file).path());
    QFile ini(file);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Four different values, in the reverse order of the checks below, expose swapped fields, and
    // the unknown key must not disturb them. QSettings gives keys of the [General] section no
    // group prefix.
    ini.write("[General]\n"
              "direct_info=d\n"
              "server_url=s\n"
              "current_user=u\n"
              "target_printer=t\n"
              "other=x\n");
    ini.close();

    SettingsStore settings(settingsFilePath(), QString());
    const SettingsValues values = settings.read().values;
    QCOMPARE(values.targetPrinter, QStringLiteral("t"));
    QCOMPARE(values.currentUser, QStringLiteral("u"));
    QCOMPARE(values.serverUrl, QStringLiteral("s"));
    QCOMPARE(values.directInfo, QStringLiteral("d"));
    QCOMPARE(settingsValue(values, CURRENT_USER), QStringLiteral("u"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
