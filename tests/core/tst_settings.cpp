// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingskeys.h"
#include "core/settingsstore.h"
#include "support/logcapture.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Checks how SettingsStore finds, reads and saves the client's INI file, using real files in a
// temporary directory that is new for each test and data row. init() remembers USER,
// pointUserAtTempDir() bends it so that settingsFilePath() lands in that directory, and cleanup()
// puts it back. A typical test lays a file down, reads it through a store, changes a field of the
// values and calls write() with the set of keys to save. The outcome is then read with a plain
// QSettings or a second store, so nothing the first store keeps in memory can hide a wrong file.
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
    void fileContents_data();
    void fileContents();
    void configThatIsAFileIsAFirstRun();
    void saveNeverOutgrowsTheReader_data();
    void saveNeverOutgrowsTheReader();

private:
    QString pointUserAtTempDir();

    QScopedPointer<QTemporaryDir> m_dir;
    QByteArray m_savedUser;
    // Kept beside m_savedUser because qgetenv() returns an empty array both for an unset variable
    // and for an empty one, and cleanup() has to restore the right one of the two.
    bool m_hadUser = false;
};

void TestSettings::init()
{
    m_hadUser = qEnvironmentVariableIsSet("USER");
    m_savedUser = qgetenv("USER");
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
}

// Qt Test runs this after a failed check too, so a test may change USER and return early without
// spoiling the next one.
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
    // mid(1) drops the directory's leading slash: /tmp/x gives USER "../tmp/x", hence
    // "/home/../tmp/x/.config/talvikclient.ini", which the file system resolves to
    // /tmp/x/.config/talvikclient.ini. Nothing is created here: a test that lays down its own file
    // has to make .config first.
    qputenv("USER", (QStringLiteral("../") + m_dir->path().mid(1)).toUtf8());
    return m_dir->path() + QStringLiteral("/.config/talvikclient.ini");
}

// The "set" column is needed because an empty QByteArray cannot tell a USER set to nothing from a
// missing one. Both rows expect the same path with an empty segment, "/home//.config", rather than
// a fallback.
void TestSettings::pathFromUser_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << true << QByteArray("alice")
                           << QStringLiteral("/home/alice/.config/talvikclient.ini");
    QTest::newRow("utf-8") << true << QByteArray("j\xc3\xbcrgen")
                           << QString::fromUtf8("/home/j\xc3\xbcrgen/.config/talvikclient.ini");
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
    qputenv("HOME", "/elsewhere");
    QCOMPARE(settingsFilePath(), path);
    qputenv("HOME", home);
}

// Covers a run with no settings file: reading, then writing with no key set, must not create it,
// and the first write with a key makes both .config and the file.
void TestSettings::freshAccountReadsEmpty()
{
    const QString file = pointUserAtTempDir();
    QCOMPARE(QDir::cleanPath(settingsFilePath()), file);
    // The empty second path means no machine-wide file; its state below is Missing, the same as
    // for a user's file that is not there.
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
    QVERIFY(log.lines().isEmpty());
    QVERIFY(!QFile::exists(file));
    // Nothing set: nothing to write, not even at exit.
    QCOMPARE(settings.write(read.values, {}), QString());
    QVERIFY(!QFile::exists(file));

    SettingsValues values = read.values;
    values.currentUser = QStringLiteral("alice");
    QCOMPARE(settings.write(values, {CURRENT_USER}), QString());
    QVERIFY(QFile::exists(file));
    // Only what was set is written.
    QCOMPARE(QSettings(file, QSettings::IniFormat).allKeys(), QStringList{CURRENT_USER});
}

// Holds values that INI syntax would alter if they were written bare: a comma makes a list, a
// semicolon starts a comment, and spaces at either end are trimmed.
void TestSettings::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("direct info json")
        << DIRECT_INFO
        << QStringLiteral("{\"brand\":\"HP, Inc.\",\"deviceName\":\"a;b=c\",\"ip\":\"10.0.0.7\"}");
    QTest::newRow("non-ascii user")
        << CURRENT_USER << QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89 M\xc3\xbcller");
    QTest::newRow("target printer") << TARGET_PRINTER << QStringLiteral("https://print-1:8077");
    QTest::newRow("list-like text") << SERVER_URL << QStringLiteral("a, b, c");
    QTest::newRow("spaces kept") << SERVER_URL << QStringLiteral("  http://x  ");
}

void TestSettings::valuesRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString file = pointUserAtTempDir();
    {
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
    // A second store, built after the first is gone, can know the value only from the file.
    SettingsStore settings(settingsFilePath(), QString());
    const SettingsRead read = settings.read();
    QCOMPARE(read.userFile.state, SettingsFileStatus::Read);
    QCOMPARE(settingsValue(read.values, key), value);
}

// Clearing a value is a save like any other: the first write puts a URL under the key, the second
// replaces it with nothing, and the key must stay in the file instead of being removed.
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
        // The inner scope matters: QSettings writes its pending changes at the latest in its
        // destructor, so the file is complete before the store reads it.
        QSettings other(file, QSettings::IniFormat);
        other.setValue(CURRENT_USER, QStringLiteral("alice"));
        other.setValue(QStringLiteral("other"), QStringLiteral("x"));
    }
    SettingsStore settings(settingsFilePath(), QString());
    SettingsValues values = settings.read().values;
    {
        // Changes the file after the store has read it: values still holds "alice" for the user
        // while the file now says "bob".
        QSettings other(file, QSettings::IniFormat);
        other.setValue(CURRENT_USER, QStringLiteral("bob"));
    }
    values.serverUrl = QStringLiteral("http://print");
    // With only SERVER_URL in the set, the stale "alice" in values must not reach the file;
    // writing all four fields would undo "bob".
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

    // A save that renamed a new file over the path would put a regular file in place of the link
    // and leave the kept one unchanged; this check and the two on the kept file catch that.
    QVERIFY(QFileInfo(file).isSymLink());
    const QSettings written(kept, QSettings::IniFormat);
    QCOMPARE(written.value(CURRENT_USER).toString(), QStringLiteral("alice"));
    QCOMPARE(written.value(SERVER_URL).toString(), QStringLiteral("http://print"));
}

// Each field gets a letter of its own and the keys stand in reverse order, so a reader that went
// by position or mixed up two keys would show the wrong letter. The foreign key "other" must not
// disturb them.
void TestSettings::fourValuesByKey()
{
    const QString file = pointUserAtTempDir();
    QDir().mkpath(QFileInfo(file).path());
    QFile ini(file);
    QVERIFY(ini.open(QIODevice::WriteOnly));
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

// Lets the state be a data column and be fetched with QFETCH. The macro has to stand in the global
// namespace, ahead of the first use of the type as a metatype.
Q_DECLARE_METATYPE(SettingsFileStatus::State)

namespace {

const QByteArray BOM = "\xef\xbb\xbf";

// A file of exactly `size` bytes holding the two keys, padded by a key of another program.
QByteArray fileOfSize(int size)
{
    // The fixed part is 47 bytes and the closing newline one, so 1 MiB (1048576) takes 1048528
    // filler bytes. A size below 48 would ask for a negative count and miss the exact length.
    QByteArray bytes = "[General]\ntarget_printer=a\ncurrent_user=b\nnote=";
    bytes += QByteArray(size - bytes.size() - 1, 'x') + '\n';
    return bytes;
}

} // namespace

void TestSettings::fileContents_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<SettingsFileStatus::State>("state");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("targetPrinter");
    QTest::addColumn<QString>("currentUser");
    const auto read = SettingsFileStatus::Read;
    const auto inPart = SettingsFileStatus::ReadInPart;
    const auto unusable = SettingsFileStatus::Unusable;
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString none;

    // What an administrator's editor leaves in a file the library reads in full.
    QTest::newRow("plain") << QByteArray("[General]\ntarget_printer=a\ncurrent_user=b\n") << read
                           << none << a << b;
    QTest::newRow("# comment") << QByteArray("# preset by IT\n[General]\ntarget_printer=a\n"
                                             "current_user=b\n")
                               << read << none << a << b;
    QTest::newRow("indented # comment among the keys")
        << QByteArray("[General]\ntarget_printer=a\n   # the station\ncurrent_user=b\n") << read
        << none << a << b;
    QTest::newRow("; comments") << QByteArray("; preset by IT\n[General]\n; x\ntarget_printer=a\n"
                                              "current_user=b ; the user\n")
                                << read << none << a << b;
    QTest::newRow("byte-order mark") << BOM + "[General]\ntarget_printer=a\ncurrent_user=b\n"
                                     << read << none << a << b;
    QTest::newRow("byte-order mark, # comment")
        << BOM + "# preset\n[General]\ntarget_printer=a\ncurrent_user=b\n"
        << read << none << a << b;
    // The blank line ends the mark's own line, so the first key starts on a fresh one and is read;
    // joined to the mark, the same key is lost in a row further down. Keys ahead of a section
    // header count as General.
    QTest::newRow("byte-order mark, blank line, no section")
        << BOM + "\ntarget_printer=a\ncurrent_user=b\n"
        << read << none << a << b;
    QTest::newRow("CRLF") << QByteArray("[General]\r\ntarget_printer=a\r\ncurrent_user=b\r\n")
                          << read << none << a << b;
    QTest::newRow("blank and white-space lines")
        << QByteArray("\n\n[General]\n \t\n\ntarget_printer=a\n\n\ncurrent_user=b\n\n") << read
        << none << a << b;
    // "#current_user" has no "=", yet as a comment it is not reported as a line that is no key.
    // The user stays empty because nothing sets it.
    QTest::newRow("commented-out key")
        << QByteArray("[General]\n# target_printer=old\n#current_user\ntarget_printer=a\n") << read
        << none << a << none;
    QTest::newRow("all of it") << BOM + "# preset by IT\r\n; for floor 2\r\n\r\n[General]\r\n"
                                        "  # station\r\ntarget_printer=a\r\n\r\n"
                                        "current_user=b\r\n# end\r\n"
                               << read << none << a << b;
    // A file without a key is still Read: the state speaks of lines lost, not of values found.
    QTest::newRow("only a comment")
        << QByteArray("# nothing preset yet\n") << read << none << none << none;
    // The limit is inclusive: this size is read in full, and one byte more, in the last row, gives
    // Unusable.
    QTest::newRow("exactly 1 MiB") << fileOfSize(1024 * 1024) << read << none << a << b;

    // Keys really lost, and the line that lost them.
    QTest::newRow("a line that is not a key")
        << QByteArray("[General]\ntarget_printer a\ncurrent_user=b\n") << inPart
        << QStringLiteral("line 2: neither a key, a section header nor a comment") << none << b;
    QTest::newRow("a key joined to the byte-order mark")
        << BOM + "target_printer=a\ncurrent_user=b\n"
        << inPart
        << QStringLiteral("line 1: a key right after the byte-order mark, which the settings "
                          "library cannot read")
        << none << b;
    // The line counts as an editor shows it: a quoted value and an escaped line end span two.
    QTest::newRow("open section after a quoted value, CRLF")
        << QByteArray("# c\r\n[General]\r\nnote=\"one\r\n[two\"\r\ntarget_printer=a\r\n"
                      "current_user=b\r\n[printing\r\nduplex=1\r\n")
        << inPart << QStringLiteral("line 7: a section header without its closing bracket") << a
        << b;
    QTest::newRow("not a key after an escaped line end")
        << QByteArray("[General]\nnote=one \\\ntwo\ncurrent_user=b\noops\ntarget_printer=a\n")
        << inPart << QStringLiteral("line 5: neither a key, a section header nor a comment") << a
        << b;
    QTest::newRow("open section, bare CR line ends")
        << QByteArray("[General]\rtarget_printer=a\r; c\r[x\rcurrent_user=b\r") << inPart
        << QStringLiteral("line 4: a section header without its closing bracket") << a << none;
    // The key is found although its header is broken, so the value alone would hide the damage;
    // the state still has to say that the file was read in part.
    QTest::newRow("General left open") << QByteArray("[General\ntarget_printer=a\n") << inPart
                                       << QStringLiteral("line 1: a section header without its "
                                                         "closing bracket")
                                       << a << none;
    // One bad line with no readable key beside it makes the file Unusable, where the same fault
    // next to a good key gives ReadInPart.
    QTest::newRow("nothing but a line that is not a key")
        << QByteArray("target_printer: a\n") << unusable
        << QStringLiteral("line 1: neither a key, a section header nor a comment") << none << none;
    QTest::newRow("1 MiB and a byte") << fileOfSize(1024 * 1024 + 1) << unusable
                                      << QStringLiteral("larger than 1 MiB") << none << none;
}

// The same bytes as the user's file and as the machine-wide one: read in full when the library
// reads every key line, and in part, with the first line it lost, only when it loses one.
void TestSettings::fileContents()
{
    QFETCH(QByteArray, bytes);
    QFETCH(SettingsFileStatus::State, state);
    QFETCH(QString, reason);
    QFETCH(QString, targetPrinter);
    QFETCH(QString, currentUser);

    for (const bool machineWide : {false, true}) {
        const QString dir =
            m_dir->filePath(machineWide ? QStringLiteral("site") : QStringLiteral("home/.config"));
        const QString path = dir + QStringLiteral("/talvikclient.ini");
        QVERIFY(QDir().mkpath(dir));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();

        const QString userPath = m_dir->filePath(QStringLiteral("home/.config/talvikclient.ini"));
        const QString machinePath = m_dir->filePath(QStringLiteral("site/talvikclient.ini"));
        // Removes what the other pass may have left, since both share one temporary directory. In
        // the second pass the user's file of the first is still there and would not be reported as
        // Missing. Removing a file that does not exist just returns false.
        if (machineWide)
            QFile::remove(userPath);
        else
            QFile::remove(machinePath);
        // Started before the store is built, so that lines logged by its constructor count as well
        // as those from read().
        LogCapture log;
        SettingsStore settings(userPath, machinePath);
        const SettingsRead read = settings.read();
        const SettingsFileStatus &status = machineWide ? read.machineFile : read.userFile;
        const SettingsFileStatus &other = machineWide ? read.userFile : read.machineFile;
        const QString which =
            machineWide ? QStringLiteral("machine-wide file") : QStringLiteral("user's file");
        QVERIFY2(status.state == state, qPrintable(which + QStringLiteral(": ") + status.reason));
        QVERIFY2(status.reason == reason, qPrintable(which + QStringLiteral(": ") + status.reason));
        QCOMPARE(other.state, SettingsFileStatus::Missing);
        QCOMPARE(read.values.targetPrinter, targetPrinter);
        QCOMPARE(read.values.currentUser, currentUser);
        QCOMPARE(settings.fileNotReadInFull(),
                 state == SettingsFileStatus::Read ? QString() : path);
        // Said once when not read in full, else not at all; an unusable machine-wide file also
        // says that it locks nothing.
        const int expectedLines = state == SettingsFileStatus::Read                      ? 0
                                  : machineWide && state == SettingsFileStatus::Unusable ? 2
                                                                                         : 1;
        QVERIFY2(log.lines().size() == expectedLines,
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
    }
}

// A regular file where ~/.config should be leaves nowhere for the settings file: nothing is
// there to be read, as on a first run, and nothing is said about it.
void TestSettings::configThatIsAFileIsAFirstRun()
{
    const QString config = m_dir->filePath(QStringLiteral("home/.config"));
    QVERIFY(QDir().mkpath(QFileInfo(config).path()));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\ncurrent_user=mallory\n");
    file.close();
    const QString machinePath = m_dir->filePath(QStringLiteral("site/talvikclient.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(machinePath).path()));
    QFile machine(machinePath);
    QVERIFY(machine.open(QIODevice::WriteOnly));
    machine.write("[General]\ntarget_printer=http://station:9100\n");
    machine.close();

    LogCapture log;
    // The user's path now runs through a regular file. Opening it fails as "not a directory"
    // rather than "no such file", and both have to count as Missing.
    SettingsStore settings(config + QStringLiteral("/talvikclient.ini"), machinePath);
    const SettingsRead read = settings.read();
    QCOMPARE(read.userFile.state, SettingsFileStatus::Missing);
    QCOMPARE(read.userFile.reason, QString());
    QCOMPARE(read.machineFile.state, SettingsFileStatus::Read);
    QCOMPARE(read.values.currentUser, QString());
    QCOMPARE(read.values.targetPrinter, QStringLiteral("http://station:9100"));
    QCOMPARE(settings.fileNotReadInFull(), QString());
    QCOMPARE(log.lines(), QStringList());
}

void TestSettings::saveNeverOutgrowsTheReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason"); // empty: saved

    const QString tooLarge =
        QStringLiteral("too large to save: the file would be larger than 1 MiB");
    const QByteArray full = fileOfSize(1024 * 1024);
    // "b" becomes "bo": 1048576 bytes grow to 1048577, one over the limit.
    QTest::newRow("1 MiB, a value one byte longer")
        << full << CURRENT_USER << QStringLiteral("bo") << tooLarge;
    // Even an empty value costs its key and a line end: "server_url=" alone is 11 bytes.
    QTest::newRow("1 MiB, a new key") << full << SERVER_URL << QString() << tooLarge;
    // The limit itself is allowed: going from "b" to "c" keeps the file at exactly 1 MiB.
    QTest::newRow("1 MiB, a value of the same length")
        << full << CURRENT_USER << QStringLiteral("c") << QString();
    // Text outside ASCII, as an editor writes it: saved as it came (UTF-8), not escaped at
    // four times its size.
    QByteArray text = "[General]\ncurrent_user=b\nnote=";
    // Starts at 30 bytes and grows by 10, three characters of three bytes and a space, so it stops
    // at exactly 921000.
    while (text.size() < 921000)
        text += "\xe6\x89\x93\xe5\x8d\xb0\xe6\x9c\xba ";
    text += '\n';
    QTest::newRow("900 KB of non-ASCII text")
        << text << SERVER_URL << QStringLiteral("http://print") << QString();
    // The cut falls between characters: (204800 - 30) / 10 is 20477 whole groups. A cut through a
    // character would leave bytes that are not valid UTF-8.
    QTest::newRow("200 KB of non-ASCII text")
        << text.left(200 * 1024) + '\n'
        << SERVER_URL << QStringLiteral("http://print") << QString();
    QByteArray nearlyFull = "[General]\ncurrent_user=b\nnote=";
    while (nearlyFull.size() < 1024 * 1024 - 20)
        nearlyFull += "\xe6\x89\x93";
    nearlyFull += '\n';
    QTest::newRow("1 MiB of non-ASCII text, a new key")
        << nearlyFull << SERVER_URL << QStringLiteral("http://print") << tooLarge;
}

// What a save writes, the next start reads: a save that would make the file larger than a
// read takes is refused as too large, and the file stays as it was.
void TestSettings::saveNeverOutgrowsTheReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    const QString path = pointUserAtTempDir();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    SettingsStore settings(settingsFilePath(), QString());
    SettingsValues values = settings.read().values;
    QCOMPARE(values.currentUser, QStringLiteral("b"));
    if (key == CURRENT_USER)
        values.currentUser = value;
    else
        values.serverUrl = value;
    // Started after the read, so only what write() logs is counted.
    LogCapture log;
    QCOMPARE(settings.write(values, {key}), reason);
    if (!reason.isEmpty()) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
        file.close();
        QCOMPARE(
            log.count(QStringLiteral("settings file not saved, the change holds until exit: ") +
                      settings.fileName() + QStringLiteral(": ") + reason),
            1);
    }
    QVERIFY(QFileInfo(path).size() <= MAX_SETTINGS_FILE_SIZE);
    SettingsStore next(settingsFilePath(), QString());
    const SettingsRead read = next.read();
    QCOMPARE(read.userFile.state, SettingsFileStatus::Read);
    // A saved row reads back the new value. A refused one reads the old: "b" for the user, empty
    // for the server URL, looked up in values that mirror the starting file.
    QCOMPARE(settingsValue(read.values, key),
             reason.isEmpty()
                 ? value
                 : settingsValue(
                       SettingsValues{QString(), QStringLiteral("b"), QString(), QString()}, key));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
