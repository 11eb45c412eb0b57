// SPDX-License-Identifier: GPL-3.0-or-later
// Settings files the system will not let the client write or read: a read-only home, a full or
// nearly full disk, a read-only ~/.config, a file in another's hands. Each accepted dialog keeps
// its choice for the run and says once, in the log and to the user, that it could not be saved,
// with the system's reason. Whatever is in place of either settings file at start-up (a FIFO, a
// socket, a directory, a link loop, a huge or binary file, a broken section, no permission)
// neither blocks nor floods the start, is said once with its reason, and nothing reaches the
// print station for it until the user confirms a choice; a file that comes back gets every key.
// Runs under with-faulty-filesystems.sh, which provides the read-only and the full file systems
// and takes every capability away, so that permission bits hold even for root.
#include "core/settingskeys.h"
#include "support/fakeonlinestate.h"
#include "support/flowcontexttesting.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/modaldialogs.h"
#include "support/recordingsink.h"
#include "ui/dialogs/prefdialog.h"
#include "ui/dialogs/printerdialog.h"
#include "ui/dialogs/userdialog.h"
#include "ui/flows/onlinechangeregistration.h"
#include "ui/flows/preferenceflow.h"
#include "ui/flows/printerflow.h"
#include "ui/flows/settingsnotices.h"
#include "ui/flows/startuponline.h"
#include "ui/flows/startupregistration.h"
#include "ui/flows/userflow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

enum class Fault
{
    ReadOnlyFileSystem,
    FullDisk,
    NearlyFullDisk,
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
    QDir().mkpath(QFileInfo(path).path());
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

// What main does once the menu stands: the registration on every online change, then the one
// at start-up.
void startRegistrationsAsMainDoes(OnlineState &online, QObject &context, const FlowContext &flows)
{
    QObject::connect(&online, &OnlineState::onlineStateChanged, &context,
                     OnlineChangeRegistration(flows));
    runStartUpRegistration(flows);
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
    void faultyFileAtStartUp_data();
    void faultyFileAtStartUp();
    void confirmedChoiceLetsRegistrationGo();
    void choiceNotSavedKeepsTheHold_data();
    void choiceNotSavedKeepsTheHold();
    void fileThatComesBackGetsEveryKey_data();
    void fileThatComesBackGetsEveryKey();
    void roomForTheWrittenText();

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
    // What saves once the fault is gone: the next accepted dialog, or the save at exit.
    QTest::addColumn<bool>("atExit");
    const QList<QPair<const char *, Fault>> faults = {
        {"read-only home", Fault::ReadOnlyFileSystem},
        {"full disk", Fault::FullDisk},
        {"one block free", Fault::NearlyFullDisk},
        {"read-only .config", Fault::ReadOnlyConfigDirectory},
        {"read-only file", Fault::ReadOnlyFile}};
    const QMap<Fault, QString> reasons = {
        {Fault::ReadOnlyFileSystem, QStringLiteral("Read-only file system")},
        {Fault::FullDisk, QStringLiteral("No space left on device")},
        {Fault::NearlyFullDisk, QStringLiteral("No space left on device")},
        {Fault::ReadOnlyConfigDirectory, QStringLiteral("Permission denied")},
        {Fault::ReadOnlyFile, QStringLiteral("Permission denied")}};
    for (const bool atExit : {false, true}) {
        for (const auto &fault : faults) {
            for (const char *flow : {"printer", "user", "preference"})
                QTest::addRow("%s/%s%s", fault.first, flow, atExit ? "/saved at exit" : "")
                    << fault.second << QByteArray(flow) << reasons.value(fault.second) << atExit;
        }
    }
}

void TestSettingsFaults::unsavedChoice()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, flow);
    QFETCH(QString, reason);
    QFETCH(bool, atExit);

    // Each row has a home of its own: the library keeps unsaved values per path.
    QString home;
    if (fault == Fault::ReadOnlyFileSystem || fault == Fault::FullDisk ||
        fault == Fault::NearlyFullDisk) {
        const QByteArray base = qgetenv(fault == Fault::FullDisk         ? "TALVIK_FULL_HOME"
                                        : fault == Fault::NearlyFullDisk ? "TALVIK_NEARLY_FULL_HOME"
                                                                         : "TALVIK_READONLY_HOME");
        if (base.isEmpty())
            QSKIP("needs the file systems of tests/hostile/with-faulty-filesystems.sh");
        home = QString::fromUtf8(base) + QLatin1Char('/') + QString::fromLatin1(flow) +
               (atExit ? QStringLiteral("-exit") : QString());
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

    SettingsStore settings(settingsFilePath(), QString());
    SettingsValues values = settings.read().values;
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
    FlowContext context = flowContextOn(values, settings, &online);
    context.notifications = &notifications;
    context.menu.printer = &printerAction;
    context.menu.user = &userAction;

    // One accepted dialog; what it changes in memory.
    auto runFlow = [&](int round) {
        if (flow == "printer") {
            values.targetPrinter = QStringLiteral("http://new:%1").arg(8078 + round);
            acceptNextDialog();
            PrinterFlow(&printerDialog, context)();
            return values.targetPrinter;
        }
        if (flow == "user") {
            values.currentUser = QStringLiteral("alice");
            answerUserDialog(QString(), QString());
            UserFlow(&userDialog, context)();
            return values.currentUser;
        }
        acceptNextDialogWith(QStringLiteral("http://server%1.example").arg(round));
        PreferenceFlow(&prefDialog, context)();
        return values.serverUrl;
    };
    const QString key = flow == "printer" ? TARGET_PRINTER
                        : flow == "user"  ? CURRENT_USER
                                          : SERVER_URL;

    LogCapture log;
    const QString chosen = runFlow(0);
    // The choice holds for the run...
    QCOMPARE(settingsValue(values, key), chosen);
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
    if (fault == Fault::FullDisk || fault == Fault::NearlyFullDisk)
        QVERIFY(QFile::remove(home + QStringLiteral("/filler")));
    else
        cleanup();
    log.clear();
    notifications.shown.clear();
    if (atExit) {
        // As main does once the loop has ended: what is still due, quietly.
        QCOMPARE(settings.write(values, {}), QString());
        QVERIFY(!log.anyContains(QStringLiteral("settings file not saved")));
        const QByteArray bytes = fileBytes(path);
        QVERIFY2(bytes.contains(key.toUtf8() + '=' + chosen.toUtf8()), bytes.constData());
        QVERIFY2(bytes.contains("target_printer="), bytes.constData());
        return;
    }
    const QString second = runFlow(1);
    QVERIFY2(notifications.shown.isEmpty(), qPrintable(notifications.shown.value(0).text));
    QVERIFY(!log.anyContains(QStringLiteral("settings file not saved")));
    // What the next run reads.
    const QByteArray bytes = fileBytes(path);
    QVERIFY2(bytes.contains(key.toUtf8() + '=' + second.toUtf8()), bytes.constData());
}

namespace {

// What can be in place of a settings file.
enum class FileFault
{
    RegularFile,
    Fifo,
    Socket,
    Directory,
    SymlinkLoop,
    SymlinkToGoodFile,
    HundredMegabytes,
    RandomBytes,
    NulInHeader,
    Utf16,
    BrokenSectionAfterGoodKeys,
    Unreadable,
    AdministratorsComments,
};

const QString stationDirectInfo =
    QStringLiteral(R"({"brand":"Acme","deviceName":"Hall","ip":"10.1.2.3"})");

// The user's own file: who signs in here, and at which print station.
QByteArray userFileBytes(const QString &station)
{
    return "[General]\ncurrent_user=alice\ntarget_printer=" + station.toUtf8() + "\n";
}

// The administrator's: the server, the same station and the nearest device.
QByteArray machineFileBytes(const QString &station)
{
    return "[General]\nserver_url=http://127.0.0.1:9\ntarget_printer=" + station.toUtf8() +
           "\ndirect_info=\"" + stationDirectInfo.toUtf8().replace("\"", "\\\"") + "\"\n";
}

// Puts `fault` at `path`, made from the good bytes where it has any.
bool makeFault(FileFault fault, const QString &path, const QByteArray &good)
{
    const QByteArray native = QFile::encodeName(path);
    switch (fault) {
    case FileFault::RegularFile:
        return writeFile(path, good);
    case FileFault::Fifo:
        // Nobody ever writes to it: an open for reading would wait for good.
        return ::mkfifo(native.constData(), 0600) == 0;
    case FileFault::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(native.size()) >= sizeof(address.sun_path))
            return false;
        qstrcpy(address.sun_path, native.constData());
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd); // the socket file stays, with nobody behind it
        return bound;
    }
    case FileFault::Directory:
        return QDir().mkpath(path);
    case FileFault::SymlinkLoop:
        return QFile::link(path, path);
    case FileFault::SymlinkToGoodFile:
        return writeFile(path + QStringLiteral(".real"), good) &&
               QFile::link(path + QStringLiteral(".real"), path);
    case FileFault::HundredMegabytes: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(good) == good.size() &&
               file.resize(100 * 1024 * 1024);
    }
    case FileFault::RandomBytes: {
        QRandomGenerator random(20261225); // fixed: a failure must be reproducible
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        return writeFile(path, bytes);
    }
    case FileFault::NulInHeader:
        return writeFile(path, QByteArray("[Gen\0eral]", 10) + good.mid(good.indexOf('\n')));
    case FileFault::Utf16: {
        QByteArray utf16; // little-endian, no byte-order mark
        for (const QChar c : QString::fromUtf8(good))
            utf16 += char(c.unicode() & 0xff) + QByteArray(1, char(c.unicode() >> 8));
        return writeFile(path, utf16);
    }
    case FileFault::BrokenSectionAfterGoodKeys:
        return writeFile(path, good + "[printing\nduplex=1\n");
    case FileFault::Unreadable:
        return writeFile(path, good) && QFile::setPermissions(path, QFileDevice::Permissions());
    case FileFault::AdministratorsComments:
        // As an editor on another system saves it: a byte-order mark, CRLF, both comments.
        return writeFile(
            path, QByteArray("\xef\xbb\xbf# preset by IT\n; floor 2\n\n") +
                      QByteArray(good).replace("\n", "\n# see the wiki\n\n").replace("\n", "\r\n"));
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(FileFault)

void TestSettingsFaults::faultyFileAtStartUp_data()
{
    QTest::addColumn<FileFault>("fault");
    QTest::addColumn<bool>("inMachineFile"); // else in the user's
    // The user's file: machine-wide defaults beside it. The machine-wide file: a good one in a
    // later directory of $XDG_CONFIG_DIRS.
    QTest::addColumn<bool>("withDefaults");
    QTest::addColumn<QString>("reason");  // empty: read in full
    QTest::addColumn<bool>("readInPart"); // with the reason
    QTest::addColumn<QString>("direct");  // the device registered when the file is good

    struct Row
    {
        const char *name;
        FileFault fault;
        const char *reason;
        bool readInPart;
    };
    const QList<Row> rows = {
        {"regular file", FileFault::RegularFile, "", false},
        {"FIFO", FileFault::Fifo, "not a regular file", false},
        {"socket", FileFault::Socket, "not a regular file", false},
        {"directory", FileFault::Directory, "Is a directory", false},
        {"symlink loop", FileFault::SymlinkLoop, "Too many levels of symbolic links", false},
        {"symlink to a good file", FileFault::SymlinkToGoodFile, "", false},
        {"100 MB", FileFault::HundredMegabytes, "larger than 1 MiB", false},
        {"random bytes", FileFault::RandomBytes, "not a text file", false},
        {"NUL in the section header", FileFault::NulInHeader, "not a text file", false},
        {"UTF-16", FileFault::Utf16, "not a text file", false},
        {"broken section after good keys", FileFault::BrokenSectionAfterGoodKeys,
         "a section header without its closing bracket", true},
        {"unreadable", FileFault::Unreadable, "Permission denied", false},
        {"comments, byte-order mark, CRLF", FileFault::AdministratorsComments, "", false},
    };
    for (const bool inMachineFile : {false, true}) {
        for (const bool withDefaults : {true, false}) {
            for (const Row &row : rows) {
                QString reason = QString::fromLatin1(row.reason);
                bool readInPart = row.readInPart;
                QString direct;
                // A directory of that name is passed over in the search.
                if (inMachineFile && row.fault == FileFault::Directory)
                    reason.clear();
                if (reason.isEmpty() && (inMachineFile || withDefaults))
                    direct = QStringLiteral("10.1.2.3");
                if (inMachineFile && row.fault == FileFault::Directory && !withDefaults)
                    direct.clear();
                QTest::addRow("%s file, %s, %s", inMachineFile ? "machine-wide" : "user's",
                              withDefaults ? "with defaults" : "without defaults", row.name)
                    << row.fault << inMachineFile << withDefaults << reason << readInPart << direct;
            }
        }
    }
}

// Start-up as main runs it: the read, the notices, the start-up registration, and the watcher
// when the network comes back. A file that is not read in full is said once in the log and
// once to the user, with the reason, and nothing reaches the print station for it.
void TestSettingsFaults::faultyFileAtStartUp()
{
    QFETCH(FileFault, fault);
    QFETCH(bool, inMachineFile);
    QFETCH(bool, withDefaults);
    QFETCH(QString, reason);
    QFETCH(bool, readInPart);
    QFETCH(QString, direct);
    if (fault == FileFault::Unreadable && !m_permissionsHold)
        QSKIP("permission bits do not hold for this process (root with capabilities): "
              "run it through tests/hostile/with-faulty-filesystems.sh");

    LoopbackHttpPeer station;
    QVERIFY(station.listen());
    station.setResponse("/ipinfo", CannedResponse::json(R"({"code":"200"})"));
    station.setResponse("/remove", CannedResponse::json(R"({"code":"200"})"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString userPath = dir.filePath(QStringLiteral("home/.config/talvikclient.ini"));
    const QString firstDir = dir.filePath(QStringLiteral("site"));
    const QString laterDir = dir.filePath(QStringLiteral("vendor"));
    QVERIFY(QDir().mkpath(QFileInfo(userPath).path()));
    QVERIFY(QDir().mkpath(firstDir));
    QVERIFY(QDir().mkpath(laterDir));
    const QString machinePath = firstDir + QStringLiteral("/talvikclient.ini");
    QString faultyPath;
    if (inMachineFile) {
        faultyPath = machinePath;
        QVERIFY(writeFile(userPath, userFileBytes(station.baseUrl())));
        QVERIFY(makeFault(fault, machinePath, machineFileBytes(station.baseUrl())));
        if (withDefaults)
            QVERIFY(writeFile(laterDir + QStringLiteral("/talvikclient.ini"),
                              machineFileBytes(station.baseUrl())));
    } else {
        faultyPath = userPath;
        QVERIFY(makeFault(fault, userPath, userFileBytes(station.baseUrl())));
        if (withDefaults)
            QVERIFY(writeFile(machinePath, machineFileBytes(station.baseUrl())));
    }
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(firstDir + QLatin1Char(':') + laterDir));

    FakeOnlineState online(true);
    RecordingSink notifications;
    LogCapture log;
    QElapsedTimer startUp;
    startUp.start();
    SettingsStore settings(userPath, machineDefaultsFilePath());
    const SettingsRead read = settings.read();
    SettingsValues values = read.values;
    tellSettingsReadProblems(&notifications, read);
    QObject context;
    StartUpOnline startUpOnline;
    FlowContext flows = flowContextOn(values, settings, &online);
    flows.notifications = &notifications;
    flows.startUpOnline = &startUpOnline;
    startRegistrationsAsMainDoes(online, context, flows);
    const qint64 elapsed = startUp.elapsed();
    online.change(false);
    online.change(true);
    if (fault == FileFault::Unreadable)
        QFile::setPermissions(faultyPath, QFile::ReadOwner | QFile::WriteOwner);

    // Bounded: nothing waits on the file, and nothing reads a flood of it.
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    const SettingsFileStatus &status = inMachineFile ? read.machineFile : read.userFile;
    const QString allLines = log.lines().join(QLatin1Char('\n'));

    if (reason.isEmpty()) {
        // Read in full: one registration at start-up, one when the network is back.
        QVERIFY(status.readInFull());
        QVERIFY2(notifications.shown.isEmpty(), qPrintable(notifications.shown.value(0).text));
        QCOMPARE(log.count(QStringLiteral(
                     "network connected at application start, check send info now.")),
                 1);
        QCOMPARE(log.count(QStringLiteral("network connected, check send info now")), 1);
        QVERIFY2(!log.anyContains(QStringLiteral("settings file")) &&
                     !log.anyContains(QStringLiteral("machine-wide")),
                 qPrintable(allLines));
        QVERIFY(station.waitForRequests(2));
        for (const RecordedRequest &request : station.requests()) {
            QCOMPARE(request.path, QByteArray("/ipinfo"));
            QCOMPARE(request.body,
                     QStringLiteral(R"({"direct":"%1","username":"alice"})").arg(direct).toUtf8());
        }
        QCOMPARE(station.requests().size(), 2);
        return;
    }

    QCOMPARE(status.state,
             readInPart ? SettingsFileStatus::ReadInPart : SettingsFileStatus::Unusable);
    QCOMPARE(status.path, faultyPath);
    QVERIFY2(status.reason.contains(reason), qPrintable(status.reason));
    // What was read before the fault is used, in the menu and the dialogs.
    if (readInPart && !inMachineFile)
        QCOMPARE(values.currentUser, QStringLiteral("alice"));
    if (readInPart && inMachineFile)
        QCOMPARE(values.directInfo, stationDirectInfo);
    if (!readInPart && !inMachineFile)
        QCOMPARE(values.currentUser, QString());

    // The log: the file and why, once; then why nothing was sent, at start-up and after.
    QString fileLine;
    if (inMachineFile)
        fileLine = (readInPart ? QStringLiteral("machine-wide defaults read in part: \"")
                               : QStringLiteral("machine-wide defaults ignored: \"")) +
                   faultyPath + QStringLiteral("\" \"") + status.reason + QLatin1Char('"');
    else
        fileLine =
            (readInPart
                 ? QStringLiteral("settings file read in part, using what it holds: ")
                 : QStringLiteral("settings file cannot be read, starting without its values: ")) +
            faultyPath + QStringLiteral(": ") + status.reason;
    QVERIFY2(log.count(fileLine) == 1, qPrintable(fileLine + QStringLiteral("\n--\n") + allLines));
    QCOMPARE(log.count(QStringLiteral("network connected at application start, nothing sent "
                                      "until a choice is confirmed, as this file was not read "
                                      "in full: \"") +
                       faultyPath + QLatin1Char('"')),
             1);
    QCOMPARE(log.count(QStringLiteral("network connected, nothing sent until a choice is "
                                      "confirmed, as this file was not read in full: \"") +
                       faultyPath + QLatin1Char('"')),
             1);
    QVERIFY(!log.anyContains(QStringLiteral("check send info")));

    // The user hears it once, with the file and the reason.
    QCOMPARE(notifications.shown.size(), 1);
    const Notification told = notifications.shown.first();
    QCOMPARE(told.title, QStringLiteral("Talvik"));
    QCOMPARE(told.msecs, 4000);
    QVERIFY2(told.text.contains(faultyPath) && told.text.contains(status.reason),
             qPrintable(told.text));
    QVERIFY2(told.text.contains(readInPart ? QStringLiteral("were read in part")
                                           : QStringLiteral("could not be read")),
             qPrintable(told.text));
    QVERIFY2(told.text.contains(QStringLiteral("sends nothing")) ||
                 told.text.contains(QStringLiteral("Nothing is sent")),
             qPrintable(told.text));

    // Neither a registration nor a withdrawal.
    QTest::qWait(100);
    QVERIFY2(station.requests().isEmpty(), station.requests().value(0).path.constData());
}

// Once the user confirms a choice, the client acts on what it holds again: the next return of
// the network registers.
void TestSettingsFaults::confirmedChoiceLetsRegistrationGo()
{
    LoopbackHttpPeer station;
    QVERIFY(station.listen());
    station.setResponse("/ipinfo", CannedResponse::json(R"({"code":"200"})"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString userPath = dir.filePath(QStringLiteral("talvikclient.ini"));
    QVERIFY(makeFault(FileFault::BrokenSectionAfterGoodKeys, userPath,
                      userFileBytes(station.baseUrl())));

    FakeOnlineState online(true);
    RecordingSink notifications;
    SettingsStore settings(userPath, QString());
    SettingsValues values = settings.read().values;
    QCOMPARE(settings.fileNotReadInFull(), userPath);
    QObject context;
    StartUpOnline startUpOnline;
    FlowContext flows = flowContextOn(values, settings, &online);
    flows.notifications = &notifications;
    flows.startUpOnline = &startUpOnline;
    startRegistrationsAsMainDoes(online, context, flows);
    QTest::qWait(50);
    QVERIFY(station.requests().isEmpty());

    QAction printerAction;
    QAction userAction;
    PrefDialog prefDialog;
    flows.menu.printer = &printerAction;
    flows.menu.user = &userAction;
    acceptNextDialogWith(QStringLiteral("http://127.0.0.1:9"));
    PreferenceFlow(&prefDialog, flows)();
    QCOMPARE(settings.fileNotReadInFull(), QString());
    online.change(true);
    QVERIFY(station.waitForRequests(1));
    QCOMPARE(station.requests().constFirst().body,
             QByteArray(R"({"direct":"","username":"alice"})"));
    // Saved whole: the keys read before the fault, and the new one.
    const QSettings written(userPath, QSettings::IniFormat);
    QCOMPARE(written.value(CURRENT_USER).toString(), QStringLiteral("alice"));
    QCOMPARE(written.value(TARGET_PRINTER).toString(), station.baseUrl());
    QCOMPARE(written.value(SERVER_URL).toString(), QStringLiteral("http://127.0.0.1:9"));
}

void TestSettingsFaults::choiceNotSavedKeepsTheHold_data()
{
    QTest::addColumn<FileFault>("fault");
    QTest::addColumn<bool>("lockDirectory"); // else the file itself cannot be written
    QTest::addColumn<bool>("signOut");       // else the printer dialog
    for (const bool signOut : {false, true}) {
        const char *flow = signOut ? "signing out" : "printer";
        QTest::addRow("read in part, read-only .config, %s", flow)
            << FileFault::BrokenSectionAfterGoodKeys << true << signOut;
        QTest::addRow("read in part, read-only file, %s", flow)
            << FileFault::BrokenSectionAfterGoodKeys << false << signOut;
        // Never read at all: sending would withdraw the user it names.
        QTest::addRow("unreadable, %s", flow) << FileFault::Unreadable << false << signOut;
    }
}

// A choice confirmed on a file not read in full, whose save fails, lifts nothing: neither the
// printer flow nor the network's return sends what came from that file. Only the save that
// gets the whole held set into the file lifts the hold.
void TestSettingsFaults::choiceNotSavedKeepsTheHold()
{
    QFETCH(FileFault, fault);
    QFETCH(bool, lockDirectory);
    QFETCH(bool, signOut);
    if (!m_permissionsHold)
        QSKIP("permission bits do not hold for this process (root with capabilities): "
              "run it through tests/hostile/with-faulty-filesystems.sh");

    LoopbackHttpPeer station;
    QVERIFY(station.listen());
    station.setResponse("/ipinfo", CannedResponse::json(R"({"code":"200"})"));
    station.setResponse("/remove", CannedResponse::json(R"({"code":"200"})"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("home/.config"));
    const QString userPath = config + QStringLiteral("/talvikclient.ini");
    QVERIFY(QDir().mkpath(config));
    QVERIFY(makeFault(fault, userPath, userFileBytes(station.baseUrl())));
    if (lockDirectory)
        QVERIFY(QFile::setPermissions(config, QFile::ReadOwner | QFile::ExeOwner));
    else
        QVERIFY(QFile::setPermissions(userPath, fault == FileFault::Unreadable
                                                    ? QFileDevice::Permissions()
                                                    : QFileDevice::Permissions(QFile::ReadOwner)));
    const auto unlock = [&] {
        QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(userPath, QFile::ReadOwner | QFile::WriteOwner);
    };

    FakeOnlineState online(true);
    RecordingSink notifications;
    SettingsStore settings(userPath, QString());
    SettingsValues values = settings.read().values;
    QCOMPARE(settings.fileNotReadInFull(), userPath);
    QObject context;
    StartUpOnline startUpOnline;
    FlowContext flows = flowContextOn(values, settings, &online);
    flows.notifications = &notifications;
    flows.startUpOnline = &startUpOnline;
    startRegistrationsAsMainDoes(online, context, flows);

    QAction printerAction;
    QAction userAction;
    PrinterDialog printerDialog;
    UserDialog userDialog;
    flows.menu.printer = &printerAction;
    flows.menu.user = &userAction;
    values.targetPrinter = station.baseUrl();
    const auto runFlow = [&] {
        if (signOut) {
            answerUserDialog(QString(), QString());
            UserFlow(&userDialog, flows)();
        } else {
            acceptNextDialog();
            PrinterFlow(&printerDialog, flows)();
        }
    };
    LogCapture log;
    runFlow();
    QVERIFY(log.anyContains(QStringLiteral("settings file not saved")));
    QCOMPARE(settings.fileNotReadInFull(), userPath);
    online.change(false);
    online.change(true);
    QTest::qWait(100);
    QVERIFY2(station.requests().isEmpty(), station.requests().value(0).path.constData());
    QCOMPARE(log.count(QStringLiteral("nothing sent until the choice is saved, as this file was "
                                      "not read in full: \"") +
                       userPath + QLatin1Char('"')),
             1);
    QCOMPARE(log.count(QStringLiteral("network connected, nothing sent until a choice is "
                                      "confirmed, as this file was not read in full: \"") +
                       userPath + QLatin1Char('"')),
             1);
    // The user is not left believing the choice let the client send again.
    QCOMPARE(notifications.shown.size(), 1);
    QVERIFY2(notifications.shown.first().text.contains(
                 QStringLiteral("Nothing is sent to the print station until it is saved.")),
             qPrintable(notifications.shown.first().text));

    // The file can take it: the next accepted dialog saves everything, and sends.
    unlock();
    runFlow();
    QCOMPARE(settings.fileNotReadInFull(), QString());
    QVERIFY(station.waitForRequests(1));
    online.change(true);
    QVERIFY(station.waitForRequests(2));
    QCOMPARE(station.requests().size(), 2);
    const QSettings written(userPath, QSettings::IniFormat);
    QCOMPARE(written.value(TARGET_PRINTER).toString(), station.baseUrl());
    QCOMPARE(written.value(CURRENT_USER).toString(), signOut ? QString() : QStringLiteral("alice"));
    for (const RecordedRequest &request : station.requests()) {
        if (signOut) {
            QCOMPARE(request.path, QByteArray("/remove"));
        } else if (fault == FileFault::BrokenSectionAfterGoodKeys) {
            QCOMPARE(request.path, QByteArray("/ipinfo"));
            QCOMPARE(request.body, QByteArray(R"({"direct":"","username":"alice"})"));
        }
    }
}

void TestSettingsFaults::fileThatComesBackGetsEveryKey_data()
{
    QTest::addColumn<FileFault>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("directory") << FileFault::Directory << QStringLiteral("Is a directory");
    // Never opened: the save would wait for a writer for good.
    QTest::newRow("FIFO") << FileFault::Fifo << QStringLiteral("not a regular file");
}

// The user's file turns into something else while the client runs and comes back later: the
// save that fails says so, and the next save, here the one at exit, writes every key the user's
// file held and every choice since, though only one was changed. A machine-wide value the user
// never set is still not copied into the user's file.
void TestSettingsFaults::fileThatComesBackGetsEveryKey()
{
    QFETCH(FileFault, fault);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString userPath = dir.filePath(QStringLiteral("home/.config/talvikclient.ini"));
    const QString machinePath = dir.filePath(QStringLiteral("site/talvikclient.ini"));
    QVERIFY(writeFile(userPath, "[General]\ncurrent_user=alice\n"
                                "target_printer=http://station:9100\n"
                                "server_url=http://print.example\n"));
    QVERIFY(writeFile(machinePath, "[General]\ndirect_info=\"" +
                                       stationDirectInfo.toUtf8().replace("\"", "\\\"") + "\"\n"));
    SettingsStore settings(userPath, machinePath);
    SettingsValues values = settings.read().values;
    QCOMPARE(values.directInfo, stationDirectInfo);

    QVERIFY(QFile::remove(userPath));
    QVERIFY(makeFault(fault, userPath, QByteArray()));
    RecordingSink notifications;
    QAction printerAction;
    QAction userAction;
    PrefDialog prefDialog;
    FlowContext flows = flowContextOn(values, settings, nullptr);
    flows.notifications = &notifications;
    flows.menu.printer = &printerAction;
    flows.menu.user = &userAction;
    LogCapture log;
    acceptNextDialogWith(QStringLiteral("http://print2.example"));
    PreferenceFlow(&prefDialog, flows)();
    QCOMPARE(values.serverUrl, QStringLiteral("http://print2.example"));
    QCOMPARE(log.count(QStringLiteral("settings file not saved, the change holds until exit: ") +
                       userPath + QStringLiteral(": ") + reason),
             1);
    QCOMPARE(notifications.shown.size(), 1);
    QVERIFY(notifications.shown.first().text.contains(reason));

    // It goes; at exit only what is still due is written, which is everything.
    QVERIFY(fault == FileFault::Directory ? QDir(userPath).removeRecursively()
                                          : QFile::remove(userPath));
    QCOMPARE(settings.write(values, {}), QString());
    QSettings written(userPath, QSettings::IniFormat);
    QStringList keys = written.allKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{CURRENT_USER, SERVER_URL, TARGET_PRINTER}));
    QCOMPARE(written.value(CURRENT_USER).toString(), QStringLiteral("alice"));
    QCOMPARE(written.value(TARGET_PRINTER).toString(), QStringLiteral("http://station:9100"));
    QCOMPARE(written.value(SERVER_URL).toString(), QStringLiteral("http://print2.example"));
    // Written by the library's own save: a temporary file renamed, nothing left beside it.
    QCOMPARE(QDir(QFileInfo(userPath).path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("talvikclient.ini")});
}

// The room a save needs is what the library writes, and it writes text outside ASCII escaped:
// twice to four times what the same text takes in UTF-8. With room for the text in UTF-8 but
// not for the file the library would write, the save is refused and the file stays whole.
void TestSettingsFaults::roomForTheWrittenText()
{
    const QByteArray base = qgetenv("TALVIK_NEARLY_FULL_HOME");
    if (base.isEmpty())
        QSKIP("needs the file systems of tests/hostile/with-faulty-filesystems.sh");
    const QString home = QString::fromUtf8(base) + QStringLiteral("/non-ascii");
    const QString path = home + QStringLiteral("/.config/talvikclient.ini");
    QCOMPARE(fileBytes(path), keptFile);

    const QString text = QString::fromUtf8("\xc3\xa9\xe6\x89\x93").repeated(1800);
    QCOMPARE(text.toUtf8().size(), 9000);
    // Three blocks free: room for the library's lock file and the file as read, not for the
    // lock file and the 9 KB of text the library writes.
    QFile filler(home + QStringLiteral("/filler"));
    QVERIFY(filler.resize(filler.size() - 2 * 4096));
    struct statvfs room;
    QCOMPARE(::statvfs(QFile::encodeName(home).constData(), &room), 0);
    QCOMPARE(qint64(room.f_bavail) * qint64(room.f_frsize), qint64(3 * 4096));

    SettingsStore settings(path, QString());
    SettingsValues values = settings.read().values;
    values.currentUser = text;
    LogCapture log;
    QCOMPARE(settings.write(values, {CURRENT_USER}), QStringLiteral("No space left on device"));
    QCOMPARE(fileBytes(path), keptFile);
    QCOMPARE(QDir(home + QStringLiteral("/.config")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("talvikclient.ini")});

    // With room, the same save goes through, and the next start reads the text back.
    QVERIFY(filler.remove());
    QCOMPARE(settings.write(values, {}), QString());
    SettingsStore next(path, QString());
    const SettingsRead read = next.read();
    QCOMPARE(read.userFile.state, SettingsFileStatus::Read);
    QCOMPARE(read.values.currentUser, text);
    QCOMPARE(read.values.targetPrinter, QStringLiteral("http://kept:8077"));
}

QTEST_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
