// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingskeys.h"
#include "core/settingsstore.h"
#include "support/logcapture.h"
#include "support/settingsfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// All four setting keys, so that lockList can ask isLocked about each one: a key the row's list
// leaves out must answer false, as much as a listed one must answer true.
const QStringList ALL_KEYS = {TARGET_PRINTER, CURRENT_USER, SERVER_URL, DIRECT_INFO};

// WriteOnly truncates what was there. The QFile closes as the function returns, so the bytes are
// on disk before a store reads the path. False means the file did not open or took fewer bytes
// than given.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file. The caller compares
// with text that is not empty, so either case fails there.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The "locked" list of the machine-wide file, as the store reads it against the user's file.
class TestLockedKeys : public QObject
{
    Q_OBJECT

private slots:
    void lockList_data();
    void lockList();
    void lockedKeyNeverWritten();
};

void TestLockedKeys::lockList_data()
{
    QTest::addColumn<QByteArray>("machineFile");
    QTest::addColumn<QByteArray>("userFile"); // empty: none
    QTest::addColumn<QStringList>("locked");
    QTest::addColumn<QString>("serverUrl");  // what the client works with
    QTest::addColumn<QStringList>("logged"); // lines the read logs, "%1" for the machine file

    const QByteArray user = "[General]\nserver_url=http://user.example\n"
                            "target_printer=http://user-station:9100\nlocked=server_url\n";
    const QByteArray values = "[General]\nserver_url=http://site.example\n"
                              "target_printer=http://site-station:9100\n";
    // The two-argument arg() fills both places in one pass, so passing the text "%1" as the first
    // argument leaves a marker for the path, which lockList fills in later. Two chained arg()
    // calls would put the key where that marker stands.
    const QString lockedLine =
        QStringLiteral("keys locked by the machine-wide defaults: \"%1\" \"%2\"");

    QTest::newRow("no lock") << values << user << QStringList() << "http://user.example"
                             << QStringList();
    QTest::newRow("one key") << values + "locked=server_url\n"
                             << user << QStringList{SERVER_URL} << "http://site.example"
                             << QStringList{lockedLine.arg(QStringLiteral("%1"), SERVER_URL)};
    // The space after the comma belongs to neither name: the list is expected without it, and the
    // log joins the names with a bare comma.
    QTest::newRow("a list with spaces, in any order")
        << values + "locked=target_printer, server_url\n"
        << user << QStringList{TARGET_PRINTER, SERVER_URL} << "http://site.example"
        << QStringList{
               lockedLine.arg(QStringLiteral("%1"), QStringLiteral("target_printer,server_url"))};
    // The unknown name drops out of the list but does not spoil it, as server_url after it is
    // still locked. The order of the two log lines counts, because the lists are compared whole.
    QTest::newRow("a name that is no key")
        << values + "locked=printer_server,server_url\n"
        << user << QStringList{SERVER_URL} << "http://site.example"
        << QStringList{QStringLiteral("machine-wide lock of an unknown key passed over: \"%1\" "
                                      "\"printer_server\""),
                       lockedLine.arg(QStringLiteral("%1"), SERVER_URL)};
    QTest::newRow("locked without a value: locked empty")
        << QByteArray("[General]\nlocked=server_url\n") << user << QStringList{SERVER_URL} << ""
        << QStringList{lockedLine.arg(QStringLiteral("%1"), SERVER_URL)};
    QTest::newRow("only the machine-wide file locks")
        << values << user + "locked=target_printer\n"
        << QStringList() << "http://user.example" << QStringList();
    QTest::newRow("read in part: a lock before the fault holds")
        << values + "locked=server_url\n[Broken\n"
        << user << QStringList{SERVER_URL} << "http://site.example"
        << QStringList{QStringLiteral("machine-wide defaults read in part: \"%1\" \"line 5: a "
                                      "section header without its closing bracket\""),
                       lockedLine.arg(QStringLiteral("%1"), SERVER_URL)};
    // Unlike the row before, good lines ahead of the fault count for nothing here: neither the
    // site's address nor its lock is used, and the log tells of both.
    QTest::newRow("unusable file: no lock")
        << values + "locked=server_url\n\x01\x02" << user << QStringList() << "http://user.example"
        << QStringList{QStringLiteral("machine-wide defaults ignored: \"%1\" \"not a text file\""),
                       QStringLiteral(
                           "no key is locked, as the machine-wide defaults are ignored: \"%1\"")};
}

void TestLockedKeys::lockList()
{
    QFETCH(QByteArray, machineFile);
    QFETCH(QByteArray, userFile);
    QFETCH(QStringList, locked);
    QFETCH(QString, serverUrl);
    QFETCH(QStringList, logged);

    QTemporaryDir machineDir;
    QVERIFY(machineDir.isValid());
    const QString machinePath = machineDir.filePath(QStringLiteral("talvikclient.ini"));
    QVERIFY(writeFile(machinePath, machineFile));
    SettingsFile file(machinePath);
    QVERIFY(file.isValid());
    if (!userFile.isEmpty())
        QVERIFY(writeFile(file.expectedPath(), userFile));

    // Capturing starts after the files are written and covers the isLocked calls too, so a line
    // logged by those would also fail the final comparison.
    LogCapture log;
    const SettingsRead read = file.settings().read();
    QCOMPARE(read.locked, locked);
    QCOMPARE(read.values.serverUrl, serverUrl);
    for (const QString &key : ALL_KEYS)
        QCOMPARE(file.settings().isLocked(key), locked.contains(key));
    QStringList expected;
    // Puts this row's temporary path where the data function left "%1", as the path is not known
    // until the row runs.
    for (const QString &line : logged)
        expected << line.arg(machinePath);
    QCOMPARE(log.lines(), expected);
}

// Neither an accepted dialog nor the whole set written after a file read in part puts a
// locked key into the user's file; what the user's file held for it stays.
void TestLockedKeys::lockedKeyNeverWritten()
{
    QTemporaryDir machineDir;
    QVERIFY(machineDir.isValid());
    const QString machinePath = machineDir.filePath(QStringLiteral("talvikclient.ini"));
    // One locked key has a value and the other has none, so the test meets both a replaced value
    // and an emptied one.
    QVERIFY(writeFile(machinePath, "[General]\nserver_url=http://site.example\n"
                                   "locked=server_url,current_user\n"));

    // The second turn adds an unclosed section header, so that the user's file is read in part.
    // Each turn has a fresh SettingsFile and starts without the other's writes.
    for (const bool userFileInPart : {false, true}) {
        SettingsFile file(machinePath);
        QVERIFY(file.isValid());
        QByteArray own = "[General]\nserver_url=http://user.example\ncurrent_user=alice\n";
        if (userFileInPart)
            own += "[Broken\n";
        QVERIFY(writeFile(file.expectedPath(), own));
        SettingsValues values = file.settings().read().values;
        // The locks already show in what was read: the site's address replaces the user's, and
        // alice gives way to an empty name.
        QCOMPARE(values.serverUrl, QStringLiteral("http://site.example"));
        QCOMPARE(values.currentUser, QString());

        // New values for two locked keys and one free key, all different from what either file
        // holds, so a value that reached the user's file could be told by its text.
        values.serverUrl = QStringLiteral("http://typed.example");
        values.currentUser = QStringLiteral("bob");
        values.targetPrinter = QStringLiteral("http://station:9100");
        // Naming locked keys alone reports no error, yet must leave the file the same byte for
        // byte, the broken header of the second turn included.
        QCOMPARE(file.settings().write(values, {SERVER_URL, CURRENT_USER}), QString());
        QCOMPARE(fileBytes(file.expectedPath()), own);
        // Now the file does change. The locked keys must keep the user's own old values, neither
        // the typed ones nor the site's that the read returned.
        QCOMPARE(file.settings().write(values, {TARGET_PRINTER}), QString());
        QCOMPARE(file.fileValue(TARGET_PRINTER), QStringLiteral("http://station:9100"));
        QCOMPARE(file.fileValue(SERVER_URL), QStringLiteral("http://user.example"));
        QCOMPARE(file.fileValue(CURRENT_USER), QStringLiteral("alice"));
        // Accepting a dialog of locked keys alone confirms the choices all the same.
        QCOMPARE(file.settings().fileNotReadInFull(), QString());
    }
}

QTEST_MAIN(TestLockedKeys)
#include "tst_lockedkeys.moc"
