// SPDX-License-Identifier: GPL-3.0-or-later
// The real client on a private X display with a tray host: exit chosen from the tray menu
// ends the program with status 0 at once, also while an exchange waits on a print station
// that never answers, and nothing of the unfinished reply is taken for success.
// Runs in a private network namespace, where it brings the online link up so the client sees
// itself online, and on an X display of its own (with-xvfb.sh).
#include "support/loopbackhttppeer.h"
#include "support/onlinelink.h"
#include "support/settingsfile.h"
#include "support/testtime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString run(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
            int *exitCode = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    process.waitForFinished(TestTime::scaled(20000));
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

int requestsTo(const LoopbackHttpPeer &peer, const QByteArray &path)
{
    int n = 0;
    for (const RecordedRequest &request : peer.requests())
        n += request.path == path ? 1 : 0;
    return n;
}

} // namespace

class TestExitDuringWait : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void exitFromMenu_data();
    void exitFromMenu();

private:
    QProcessEnvironment desktopEnv() const;
    QString xdotool(const QStringList &arguments) const;
    // The visible windows of the client's class whose window type names `kind`; with no kind,
    // those that are neither a menu nor a tip.
    QStringList visibleClientWindows(const QString &kind) const;
    QString iconWindow() const;
    QString settledIconWindow(int timeoutMs) const;
    bool openMenuAndChoose(const QStringList &keys);

    QTemporaryDir m_dir;
    QProcess m_trayer;
    QString m_display;
};

QProcessEnvironment TestExitDuringWait::desktopEnv() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("runtime")));
    return env;
}

QString TestExitDuringWait::xdotool(const QStringList &arguments) const
{
    return run(QStringLiteral("xdotool"), arguments, desktopEnv());
}

void TestExitDuringWait::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(OnlineLink::onlyLoopbackHere(),
             "not in a fresh network namespace of its own; run through ctest");
    QVERIFY(OnlineLink::createUp());
    m_display = qEnvironmentVariable("DISPLAY");
    QVERIFY2(!m_display.isEmpty(), "needs an X display of its own; run through ctest");

    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("runtime")));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    m_trayer.setProcessEnvironment(desktopEnv());
    m_trayer.start(QStringLiteral(TALVIK_XEMBED_TRAY),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"),
                    QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200"),
                    QStringLiteral("--height"), QStringLiteral("32")});
    QVERIFY(m_trayer.waitForStarted());
    QVERIFY(!xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                      QStringLiteral("--classname"), QStringLiteral("^(panel|stalonetray)$")})
                 .isEmpty());
}

void TestExitDuringWait::cleanupTestCase()
{
    if (m_trayer.state() != QProcess::NotRunning) {
        m_trayer.terminate();
        if (!m_trayer.waitForFinished(TestTime::scaled(5000)))
            m_trayer.kill();
        m_trayer.waitForFinished(TestTime::scaled(5000));
    }
}

QStringList TestExitDuringWait::visibleClientWindows(const QString &kind) const
{
    const QStringList windows =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--classname"), QStringLiteral("^talvik-client$")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList found;
    for (const QString &window : windows) {
        const QString type = run(
            QStringLiteral("xprop"),
            {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")}, desktopEnv());
        const bool menuOrTip =
            type.contains(QStringLiteral("POPUP_MENU")) || type.contains(QStringLiteral("TOOLTIP"));
        if (kind.isEmpty() ? !menuOrTip : type.contains(kind))
            found.append(window);
    }
    return found;
}

QString TestExitDuringWait::iconWindow() const
{
    // Besides the docked icon, the client's class has its menu and the notice about an
    // unreadable settings file (a tip window) while it shows.
    return visibleClientWindows(QString()).value(0);
}

// The icon once it has stayed the same visible window over a few looks: while the tray docks
// it, it is unmapped and mapped again.
QString TestExitDuringWait::settledIconWindow(int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    QString last;
    int sameLooks = 0;
    while (waited.elapsed() < TestTime::scaled(timeoutMs)) {
        const QString window = iconWindow();
        sameLooks = !window.isEmpty() && window == last ? sameLooks + 1 : 0;
        last = window;
        if (sameLooks == 2)
            return window;
        QTest::qWait(100);
    }
    return QString();
}

bool TestExitDuringWait::openMenuAndChoose(const QStringList &keys)
{
    const QString window = settledIconWindow(5000);
    if (window.isEmpty())
        return false;
    QMap<QString, int> geometry;
    const QStringList lines =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
            .split(QLatin1Char('\n'));
    for (const QString &line : lines)
        geometry.insert(line.section(QLatin1Char('='), 0, 0),
                        line.section(QLatin1Char('='), 1).toInt());
    const int x = geometry.value(QStringLiteral("X")) + geometry.value(QStringLiteral("WIDTH")) / 2;
    const int y =
        geometry.value(QStringLiteral("Y")) + geometry.value(QStringLiteral("HEIGHT")) / 2;
    // The keys go to the menu once it is shown: it then has the keyboard. A press can go
    // elsewhere, for instance to close the notice about an unreadable settings file; the next
    // one comes past Qt's double-click interval.
    const auto menuShown = [this] {
        return !visibleClientWindows(QStringLiteral("POPUP_MENU")).isEmpty();
    };
    bool shown = menuShown();
    for (int press = 0; !shown && press < 3; ++press) {
        if (press > 0)
            QTest::qWait(500);
        xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                 QStringLiteral("click"), QStringLiteral("3")});
        shown = QTest::qWaitFor(menuShown, TestTime::scaled(3000));
    }
    if (!shown)
        return false;
    xdotool(QStringList{QStringLiteral("key")} + keys);
    return true;
}

void TestExitDuringWait::exitFromMenu_data()
{
    QTest::addColumn<bool>("registrationWaits");
    QTest::addColumn<bool>("signInWaits");
    QTest::addColumn<QByteArray>("settingsDamage");
    QTest::newRow("idle") << false << false << QByteArray();
    QTest::newRow("start-up registration waiting") << true << false << QByteArray();
    QTest::newRow("sign-in waiting") << false << true << QByteArray();
    QTest::newRow("settings file is garbage") << false << false << QByteArray("garbage");
    QTest::newRow("settings file is a directory") << false << false << QByteArray("directory");
}

void TestExitDuringWait::exitFromMenu()
{
    QFETCH(bool, registrationWaits);
    QFETCH(bool, signInWaits);
    QFETCH(QByteArray, settingsDamage);

    // A print station (and sign-in service) that takes the request and never says a word.
    LoopbackHttpPeer station;
    QVERIFY(station.listen());
    const auto silent = [](QTcpSocket *, const RecordedRequest &) {
    };
    if (registrationWaits)
        station.setHandler("/ipinfo", silent);
    else
        station.setResponse("/ipinfo", CannedResponse::json("{\"code\":\"200\"}"));
    station.setHandler("/apis/core/checkuserpassword", silent);

    SettingsFile file;
    QVERIFY(file.isValid());
    if (registrationWaits || signInWaits) {
        SettingsValues values;
        values.targetPrinter = station.baseUrl();
        values.currentUser = QStringLiteral("alice");
        values.serverUrl = station.baseUrl();
        QVERIFY(file.settings()
                    .write(values, {QStringLiteral("target_printer"),
                                    QStringLiteral("current_user"), QStringLiteral("server_url")})
                    .isEmpty());
    }
    const QString settingsPath = file.expectedPath();
    if (settingsDamage == "garbage") {
        QFile damaged(settingsPath);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = 0; i < 4096; ++i)
            bytes.append(char((i * 7919) % 251));
        bytes.insert(100, "\n[General]\ntarget_printer=@Variant(\\0\\0\\0\\x7f\\xff\n");
        damaged.write(bytes);
    } else if (settingsDamage == "directory") {
        QVERIFY(QDir().mkpath(settingsPath));
    }
    const auto fileBytes = [&] {
        QFile stored(settingsPath);
        return stored.open(QIODevice::ReadOnly) ? stored.readAll() : QByteArray();
    };
    const QByteArray before = fileBytes();

    // The client finds the file through USER, which the settings file set.
    QProcess client;
    client.setProcessEnvironment(desktopEnv());
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setWorkingDirectory(m_dir.path());
    client.start(QStringLiteral(TALVIK_CLIENT_BINARY), QStringList());
    QVERIFY(client.waitForStarted());

    if (registrationWaits || signInWaits)
        QVERIFY2(station.waitForRequests(1, 20000), "the start-up registration never came");
    QVERIFY(!settledIconWindow(20000).isEmpty());
    QCOMPARE(client.state(), QProcess::Running);
    if (signInWaits) {
        // The user action is the second entry; its dialog takes the keyboard.
        QVERIFY(openMenuAndChoose(
            {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
        // Typing starts once the dialog is shown and has the keyboard.
        const auto dialogHasKeyboard = [this] {
            const QString dialog =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("^signin$")});
            return !dialog.isEmpty() &&
                   xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}) == dialog;
        };
        QTRY_VERIFY_WITH_TIMEOUT(dialogHasKeyboard(), TestTime::scaled(20000));
        xdotool({QStringLiteral("type"), QStringLiteral("bob")});
        xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        xdotool({QStringLiteral("type"), QStringLiteral("pw")});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo(station, "/apis/core/checkuserpassword"), 1,
                                  TestTime::scaled(20000));
    }

    // The exchange's own deadline is 30 s: an exit that only came with it would be too late.
    QElapsedTimer sinceExit;
    sinceExit.start();
    bool exited = false;
    for (int attempt = 0; attempt < 3 && !exited; ++attempt) {
        // From no entry, Up selects the last one, exit.
        QVERIFY(openMenuAndChoose({QStringLiteral("Up"), QStringLiteral("Return")}));
        exited = client.waitForFinished(TestTime::scaled(5000));
    }
    if (!exited) {
        client.kill();
        client.waitForFinished();
    }
    const QString output = QString::fromUtf8(client.readAll());
    QVERIFY2(exited, qPrintable(QStringLiteral("the client did not exit:\n") + output));
    QVERIFY(sinceExit.elapsed() < 20000);
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);

    if (registrationWaits) {
        QVERIFY2(output.contains(QStringLiteral("send ip info request error:")),
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("send ip info failed.")), qPrintable(output));
    }
    if (signInWaits) {
        QVERIFY2(output.contains(QStringLiteral("request error:")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("sign in for username:")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("code 200")), qPrintable(output));
        QCOMPARE(requestsTo(station, "/apis/core/checkuserpassword"), 1);
    } else {
        QVERIFY2(!output.contains(QStringLiteral("succeed")), qPrintable(output));
    }
    // Start-up registers once; the bearer sometimes reports "online" once more just after
    // start, and the network watcher then registers again, nested in the first wait.
    const int registrations = requestsTo(station, "/ipinfo");
    if (registrationWaits || signInWaits)
        QVERIFY2(registrations == 1 || registrations == 2,
                 qPrintable(QString::number(registrations)));
    else
        QCOMPARE(registrations, 0);
    QCOMPARE(station.requests().size(), registrations + (signInWaits ? 1 : 0));
    // Exit sends nothing and stores nothing new.
    QCOMPARE(fileBytes(), before);
}

QTEST_GUILESS_MAIN(TestExitDuringWait)
#include "tst_exitduringwait.moc"
