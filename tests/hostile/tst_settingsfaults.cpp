// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files the system will not let the client write or read: a read-only home, a full
// disk, a read-only ~/.config, a file in another's hands. Each accepted dialog keeps its choice
// for the run and says once, in the log and to the user, that it could not be saved; a file
// that cannot be read at start-up says so once as well.
// Runs under with-faulty-filesystems.sh, which provides the read-only and the full file system
// and takes every capability away, so that permission bits hold even for root.
#include "fakeonlinestate.h"
#include "loopbackhttppeer.h"
#include "modaldialogs.h"
#include "prefdialog.h"
#include "preferenceflow.h"
#include "printerdialog.h"
#include "printerflow.h"
#include "recordingsink.h"
#include "settingscheck.h"
#include "settingskeys.h"
#include "settingsnotices.h"
#include "userdialog.h"
#include "userflow.h"

#include <QAction>
#include <QSettings>
#include <QTest>

namespace {

enum class Fault
{
    ReadOnlyFileSystem,
    FullDisk,
    ReadOnlyConfigDirectory,
    ReadOnlyFile,
};

const QByteArray keptFile = "[General]\ntarget_printer=http://kept:8077\n";

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether permission bits stop this process, as they stop a user's client.
bool permissionsHold(const QTemporaryDir &dir)
{
    const QString probe = dir.filePath(QStringLiteral("probe"));
    writeFile(probe, "x");
    QFile::setPermissions(probe, QFileDevice::Permissions());
    QFile file(probe);
    const bool refused = !file.open(QIODevice::ReadOnly);
    file.close();
    QFile::setPermissions(probe, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(probe);
    return refused;
}

// Fills the next modal dialog's line edits with `text` and accepts it.
void acceptNextDialogWith(const QString &text)
{
    whenModal<QDialog>([text](QDialog *dialog) {
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            edit->setText(text);
        dialog->accept();
    });
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestSettingsFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void unsavedChoice_data();
    void unsavedChoice();
    void unreadableAtStartUp_data();
    void unreadableAtStartUp();

private:
    QTemporaryDir m_dir;
    bool m_permissionsHold = false;
};

void TestSettingsFaults::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_permissionsHold = permissionsHold(m_dir);
}

void TestSettingsFaults::cleanup()
{
    // Leave everything removable.
    for (const QString &name : QDir(m_dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString home = m_dir.filePath(name);
        QFile::setPermissions(home + QStringLiteral("/.config"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(home + QStringLiteral("/.config/talvikclient.ini"),
                              QFile::ReadOwner | QFile::WriteOwner);
    }
}

void TestSettingsFaults::unsavedChoice_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("flow");
    QTest::addColumn<QString>("reason");
    const QList<QPair<const char *, Fault>> faults = {
        {"read-only home", Fault::ReadOnlyFileSystem},
        {"full disk", Fault::FullDisk},
        {"read-only .config", Fault::ReadOnlyConfigDirectory},
        {"read-only file", Fault::ReadOnlyFile}};
    const QMap<Fault, QString> reasons = {
        {Fault::ReadOnlyFileSystem, QStringLiteral("Read-only file system")},
        {Fault::FullDisk, QStringLiteral("No space left on device")},
        {Fault::ReadOnlyConfigDirectory, QStringLiteral("Permission denied")},
        {Fault::ReadOnlyFile, QStringLiteral("Permission denied")}};
    for (const auto &fault : faults) {
        for (const char *flow : {"printer", "user", "preference"})
            QTest::addRow("%s/%s", fault.first, flow)
                << fault.second << QByteArray(flow) << reasons.value(fault.second);
    }
}

void TestSettingsFaults::unsavedChoice()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, flow);
    QFETCH(QString, reason);

    // Each row has a home of its own: the library keeps unsaved values per path.
    QString home;
    if (fault == Fault::ReadOnlyFileSystem || fault == Fault::FullDisk) {
        const QByteArray base =
            qgetenv(fault == Fault::FullDisk ? "TALVIK_FULL_HOME" : "TALVIK_READONLY_HOME");
        if (base.isEmpty())
            QSKIP("needs the file systems of tests/hostile/with-faulty-filesystems.sh");
        home = QString::fromUtf8(base) + QLatin1Char('/') + QString::fromLatin1(flow);
    } else {
        if (!m_permissionsHold)
            QSKIP("permission bits do not hold for this process (root with capabilities): "
                  "run it through tests/hostile/with-faulty-filesystems.sh");
        home = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag())
                                  .replace(QLatin1Char('/'), QLatin1Char('-')));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
        QVERIFY(writeFile(home + QStringLiteral("/.config/talvikclient.ini"), keptFile));
        const QString locked =
            home + (fault == Fault::ReadOnlyFile ? QStringLiteral("/.config/talvikclient.ini")
                                                 : QStringLiteral("/.config"));
        QVERIFY(QFile::setPermissions(locked, fault == Fault::ReadOnlyFile
                                                  ? QFile::ReadOwner
                                                  : QFile::ReadOwner | QFile::ExeOwner));
    }
    qputenv("USER", QByteArray("../") + home.mid(1).toUtf8());
    const QString path = home + QStringLiteral("/.config/talvikclient.ini");
    QCOMPARE(QDir::cleanPath(settingsFilePath()), path);
    QCOMPARE(fileBytes(path), keptFile);

    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    SettingsValues values = readSettingsValues(settings);
    QCOMPARE(values.targetPrinter, QStringLiteral("http://kept:8077"));
    values.currentUser = QStringLiteral("alice");
    values.serverUrl = QStringLiteral("http://server.invalid");
    // Offline: what is sent is not what this test is about.
    FakeOnlineState online;
    online.change(false);
    RecordingSink notifications;
    QAction userAction;
    QAction printerAction;
    PrinterDialog printerDialog;
    UserDialog userDialog;
    PrefDialog prefDialog;

    // One accepted dialog; what it changes in memory.
    auto runFlow = [&](int round) {
        if (flow == "printer") {
            values.targetPrinter = QStringLiteral("http://new:%1").arg(8078 + round);
            acceptNextDialog();
            PrinterFlow(&printerDialog, &online, &userAction, &printerAction, values, settings,
                        &notifications)();
            return values.targetPrinter;
        }
        if (flow == "user") {
            values.currentUser = QStringLiteral("alice");
            answerUserDialog(QString(), QString());
            UserFlow(&userDialog, &notifications, &userAction, &online, values, settings)();
            return values.currentUser;
        }
        acceptNextDialogWith(QStringLiteral("http://server%1.example").arg(round));
        PreferenceFlow(&prefDialog, values, settings, &printerAction, &userAction,
                       &notifications)();
        return values.serverUrl;
    };
    const QString key = flow == "printer" ? TARGET_PRINTER
                        : flow == "user"  ? CURRENT_USER
                                          : SERVER_URL;

    LogCapture log;
    const QString chosen = runFlow(0);
    // The choice holds for the run...
    QCOMPARE(readSettingsValue(settings, key), chosen);
    // ...but the file keeps what it had, and the log and the user hear why, once.
    QCOMPARE(fileBytes(path), keptFile);
    QStringList lines;
    for (const QString &line : log.lines()) {
        if (line.startsWith(QStringLiteral("settings file not saved")))
            lines.append(line);
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(path) && lines.first().contains(reason),
             qPrintable(lines.first()));
    QCOMPARE(notifications.shown.size(), 1);
    const Notification told = notifications.shown.first();
    QCOMPARE(told.title, QStringLiteral("Talvik"));
    QVERIFY2(told.text.contains(reason), qPrintable(told.text));
    QVERIFY(told.text.contains(path));
    QCOMPARE(told.msecs, 4000);
    // No scratch file of the check is left behind.
    QCOMPARE(QDir(home + QStringLiteral("/.config")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("talvikclient.ini")});

    if (fault == Fault::ReadOnlyFileSystem)
        return; // nothing here can lift it
    // Room again: the next accepted dialog saves, says nothing, and takes the held one along.
    if (fault == Fault::FullDisk)
        QVERIFY(QFile::remove(home + QStringLiteral("/filler")));
    else
        cleanup();
    log.clear();
    notifications.shown.clear();
    const QString second = runFlow(1);
    QVERIFY2(notifications.shown.isEmpty(), qPrintable(notifications.shown.value(0).text));
    QVERIFY(!log.anyContains(QStringLiteral("settings file not saved")));
    // What the next run reads.
    const QByteArray bytes = fileBytes(path);
    QVERIFY2(bytes.contains(key.toUtf8() + '=' + second.toUtf8()), bytes.constData());
}

void TestSettingsFaults::unreadableAtStartUp_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("reason"); // empty: read, nothing to say
    QTest::newRow("missing") << QByteArray("missing") << QString();
    QTest::newRow("readable") << QByteArray("readable") << QString();
    QTest::newRow("a directory in its place")
        << QByteArray("directory") << QStringLiteral("Is a directory");
    QTest::newRow("no read permission")
        << QByteArray("unreadable") << QStringLiteral("Permission denied");
    QTest::newRow("a section header left open")
        << QByteArray("broken section")
        << QStringLiteral("not in a format the settings library can read");
}

// The check main makes right after reading: one log line and one notification when the file
// exists but cannot be read, and the client goes on with empty values.
void TestSettingsFaults::unreadableAtStartUp()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, reason);
    if (state == "unreadable" && !m_permissionsHold)
        QSKIP("permission bits do not hold for this process (root with capabilities): "
              "run it through tests/hostile/with-faulty-filesystems.sh");

    const QString home = m_dir.filePath(QStringLiteral("start-") + QString::fromLatin1(state));
    const QString path = home + QStringLiteral("/.config/talvikclient.ini");
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")));
    if (state == "readable" || state == "unreadable")
        QVERIFY(writeFile(path, keptFile));
    if (state == "unreadable")
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    if (state == "directory")
        QVERIFY(QDir().mkpath(path));
    if (state == "broken section")
        QVERIFY(writeFile(path, "[General\ntarget_printer=http://kept:8077\n"));
    qputenv("USER", QByteArray("../") + home.mid(1).toUtf8());

    LogCapture log;
    const QSettings settings(settingsFilePath(), QSettings::IniFormat);
    const QString found = checkSettingsReadable(settings);
    const SettingsValues values = readSettingsValues(settings);
    RecordingSink notifications;
    if (!found.isEmpty())
        tellSettingsUnreadable(&notifications, settings.fileName(), found);

    QCOMPARE(found, reason);
    // What the library makes of a broken file is its own affair.
    if (state != "broken section")
        QCOMPARE(values.targetPrinter,
                 state == "readable" ? QStringLiteral("http://kept:8077") : QString());
    if (reason.isEmpty()) {
        QVERIFY(log.lines().isEmpty());
        QVERIFY(notifications.shown.isEmpty());
        return;
    }
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().contains(QDir::cleanPath(settingsFilePath())) ||
                 log.lines().first().contains(settingsFilePath()),
             qPrintable(log.lines().first()));
    QVERIFY(log.lines().first().contains(reason));
    QCOMPARE(notifications.shown.size(), 1);
    QCOMPARE(notifications.shown.first().title, QStringLiteral("Talvik"));
    QVERIFY(notifications.shown.first().text.contains(reason));
    QCOMPARE(notifications.shown.first().msecs, 4000);
}

QTEST_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
