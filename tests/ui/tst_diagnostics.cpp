// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/privatebus.h"
#include "ui/diagnostics/desktopprobe.h"
#include "ui/diagnostics/diagnosticsreport.h"

#include <QDBusContext>
#include <QtTest>

Q_DECLARE_METATYPE(DiagnosticsFacts)
Q_DECLARE_METATYPE(DiagnosticsAnswer)

// A panel's watcher with its host flag.
class HostWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)

public:
    explicit HostWatcher(bool host)
        : m_host(host)
    {
    }
    bool hostRegistered() const { return m_host; }

private:
    bool m_host;
};

// A notification service that names itself, or one that takes the question and never answers.
class NamedNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit NamedNotifications(bool answers)
        : m_answers(answers)
    {
    }

public slots:
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        if (!m_answers) {
            setDelayedReply(true);
            return QString();
        }
        vendor = QStringLiteral("Tests");
        version = QStringLiteral("1.2");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("test-notifyd");
    }

private:
    bool m_answers;
};

static SettingsFileStatus fileStatus(SettingsFileStatus::State state, const QString &path,
                                     const QString &reason = QString())
{
    SettingsFileStatus status;
    status.state = state;
    status.path = path;
    status.reason = reason;
    return status;
}

// A whole look at a desktop without a display or a bus, as the report's parts fill it.
static DiagnosticsFacts plainFacts()
{
    DiagnosticsFacts facts;
    facts.version = QStringLiteral("6.0");
    facts.qtRuntime = QStringLiteral("5.15.8");
    facts.qtBuild = QStringLiteral("5.15.8");
    facts.dtkRuntime = QStringLiteral("5.5.33");
    facts.dtkBuild = QStringLiteral("5.5.33");
    facts.applicationMade = true;
    facts.platform = QStringLiteral("xcb");
    facts.platformTheme = QStringLiteral("QGenericUnixTheme");
    facts.style = QStringLiteral("fusion");
    facts.settingsRead = true;
    facts.settings.userFile =
        fileStatus(SettingsFileStatus::Read, QStringLiteral("/home/u/.config/talvikclient.ini"));
    facts.machineConfigDirs = QStringList{QStringLiteral("/etc/xdg")};
    facts.onlineKnown = true;
    facts.online = true;
    facts.busAsked = true;
    facts.waitMsecs = 600;
    facts.deadlineMsecs = 1500;
    facts.watcher = DiagnosticsAnswer::Yes;
    facts.host = DiagnosticsAnswer::Yes;
    facts.notifications = DiagnosticsAnswer::Yes;
    facts.notificationServer = QStringLiteral("xfce4-notifyd 0.8.2 (Xfce)");
    facts.trayObserved = true;
    facts.observed.x11 = true;
    facts.observed.hostKnown = true;
    facts.observed.itemHost = true;
    facts.plan = planTray(facts.observed);
    return facts;
}

class TestDiagnostics : public QObject
{
    Q_OBJECT

private slots:
    void reportLines_data()
    {
        QTest::addColumn<DiagnosticsFacts>("facts");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");

        DiagnosticsFacts facts = plainFacts();
        facts.settings.values.targetPrinter = QStringLiteral("http://station.example.org:9100");
        facts.settings.values.serverUrl = QStringLiteral("http://print.example.org");
        facts.settings.values.directInfo = QStringLiteral(
            R"({"brand":"Kyocera","deviceName":"Floor 2 east","ip":"192.168.10.21"})");
        QTest::newRow("every item")
            << facts
            << QStringList{QStringLiteral("version: 6.0"),
                           QStringLiteral("Qt: 5.15.8 (built with 5.15.8)"),
                           QStringLiteral("DTK: 5.5.33 (built with 5.5.33)"),
                           QStringLiteral("integration: xcb, platform theme QGenericUnixTheme"),
                           QStringLiteral("style: fusion"),
                           QStringLiteral("user settings: /home/u/.config/talvikclient.ini: read"),
                           QStringLiteral("machine-wide settings: none in /etc/xdg"),
                           QStringLiteral("locked keys: none"),
                           QStringLiteral("print station: http://station.example.org:9100"),
                           QStringLiteral("server: http://print.example.org"),
                           QStringLiteral("direct output device: Floor 2 east, ip 192.168.10.21, "
                                          "Kyocera"),
                           QStringLiteral("session bus: connected"),
                           QStringLiteral("status notifier watcher: present"),
                           QStringLiteral("status notifier host: registered"),
                           QStringLiteral("XEmbed tray: absent"),
                           QStringLiteral("icon now: the client's own status notifier item, "
                                          "drawn by the host"),
                           QStringLiteral("notification service: answers: xfce4-notifyd 0.8.2 "
                                          "(Xfce)"),
                           QStringLiteral("network: online")}
            << QStringList{QStringLiteral("cut short"), QStringLiteral("not known")};

        facts = plainFacts();
        facts.settings.values.targetPrinter = QStringLiteral("http://admin:st4tion@station:9100");
        facts.settings.values.serverUrl = QStringLiteral("https://u:s3rver@print.example.org");
        QTest::newRow("passwords in URLs")
            << facts
            << QStringList{QStringLiteral("print station: http://admin@station:9100"),
                           QStringLiteral("server: https://u@print.example.org")}
            << QStringList{QStringLiteral("st4tion"), QStringLiteral("s3rver")};

        facts = plainFacts();
        facts.settings.userFile = fileStatus(SettingsFileStatus::ReadInPart,
                                             QStringLiteral("/home/u/.config/talvikclient.ini"),
                                             QStringLiteral("line 3: a section header without "
                                                            "its closing bracket"));
        facts.settings.machineFile =
            fileStatus(SettingsFileStatus::Unusable, QStringLiteral("/etc/xdg/talvikclient.ini"),
                       QStringLiteral("not a text file"));
        QTest::newRow("files not read in full")
            << facts
            << QStringList{QStringLiteral("user settings: /home/u/.config/talvikclient.ini: read "
                                          "in part: line 3: a section header without its "
                                          "closing bracket"),
                           QStringLiteral("machine-wide settings: /etc/xdg/talvikclient.ini: "
                                          "unusable: not a text file"),
                           QStringLiteral("locked keys: none: the machine-wide file is not used")}
            << QStringList();

        facts = plainFacts();
        facts.settings.machineFile =
            fileStatus(SettingsFileStatus::Read, QStringLiteral("/etc/xdg/talvikclient.ini"));
        facts.settings.locked =
            QStringList{QStringLiteral("target_printer"), QStringLiteral("server_url")};
        facts.settings.values.targetPrinter = QStringLiteral("http://station:9100");
        QTest::newRow("locked keys")
            << facts
            << QStringList{QStringLiteral("locked keys: target_printer, server_url"),
                           QStringLiteral("print station: http://station:9100 (locked)"),
                           QStringLiteral("server: none (locked)"),
                           QStringLiteral("direct output device: none")}
            << QStringList();

        facts = plainFacts();
        facts.platform = QStringLiteral("offscreen");
        facts.platformTheme = QStringLiteral("OffscreenTheme");
        facts.noDisplay = QStringLiteral("DISPLAY is unset");
        facts.noBus = QStringLiteral("DBUS_SESSION_BUS_ADDRESS is unset");
        facts.watcher = facts.host = facts.notifications = DiagnosticsAnswer::NotAsked;
        facts.observed = TrayObservations();
        facts.observed.hostKnown = true;
        facts.plan = planTray(facts.observed);
        facts.online = false;
        QTest::newRow("no display, no bus, offline")
            << facts
            << QStringList{QStringLiteral("integration: none: no display (DISPLAY is unset); "
                                          "this report used Qt's offscreen platform, platform "
                                          "theme OffscreenTheme"),
                           QStringLiteral("session bus: none: DBUS_SESSION_BUS_ADDRESS is unset"),
                           QStringLiteral("status notifier watcher: not asked: no session bus"),
                           QStringLiteral("notification service: not asked: no session bus"),
                           QStringLiteral("XEmbed tray: none: the display is not X11"),
                           QStringLiteral("icon now: none: nothing can show it until a status "
                                          "notifier host starts"),
                           QStringLiteral("network: offline")}
            << QStringList();

        facts = plainFacts();
        facts.watcher = DiagnosticsAnswer::No;
        facts.host = DiagnosticsAnswer::NoAnswer;
        facts.notifications = DiagnosticsAnswer::NoAnswer;
        facts.observed.itemHost = false;
        facts.observed.hostKnown = false;
        facts.observed.xembedTray = true;
        facts.plan = planTray(facts.observed);
        QTest::newRow("a bus that does not answer, an XEmbed tray")
            << facts
            << QStringList{QStringLiteral("status notifier watcher: absent"),
                           QStringLiteral("status notifier host: no answer within 600 ms"),
                           QStringLiteral("notification service: no answer within 600 ms"),
                           QStringLiteral("XEmbed tray: present"),
                           QStringLiteral("icon now: Qt's XEmbed icon, docked in the XEmbed tray "
                                          "(the host's answer is not in)")}
            << QStringList();

        facts = plainFacts();
        facts.busAsked = false;
        facts.watcher = facts.host = facts.notifications = DiagnosticsAnswer::NotAsked;
        facts.trayObserved = false;
        facts.cutShortAt = QStringLiteral("the session bus");
        QTest::newRow("cut short at the bus")
            << facts
            << QStringList{QStringLiteral("network: online"),
                           QStringLiteral("session bus: not known (the report was cut short)"),
                           QStringLiteral("status notifier host: not known (the report was cut "
                                          "short)"),
                           QStringLiteral("icon now: not known (the report was cut short)"),
                           QStringLiteral("report cut short after 1500 ms, while asking: the "
                                          "session bus")}
            << QStringList();
    }

    void reportLines()
    {
        QFETCH(DiagnosticsFacts, facts);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        const QString report = formatDiagnostics(facts);
        const QStringList lines = report.split(QLatin1Char('\n'));
        for (const QString &line : expected) {
            QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral("\nin:\n") + report));
        }
        for (const QString &text : absent) {
            QVERIFY2(!report.contains(text), qPrintable(text + QStringLiteral("\nin:\n") + report));
        }
    }

    // The questions on a real bus, with the desktop's services on a connection of their own.
    void busAnswers_data()
    {
        QTest::addColumn<int>("watcher");       // -1 none, 0 without a host, 1 with one
        QTest::addColumn<int>("notifications"); // -1 none, 0 silent, 1 answering
        QTest::addColumn<DiagnosticsAnswer>("watcherAnswer");
        QTest::addColumn<DiagnosticsAnswer>("hostAnswer");
        QTest::addColumn<DiagnosticsAnswer>("notificationAnswer");
        QTest::addColumn<QString>("server");
        QTest::newRow("a panel and a service")
            << 1 << 1 << DiagnosticsAnswer::Yes << DiagnosticsAnswer::Yes << DiagnosticsAnswer::Yes
            << QStringLiteral("test-notifyd 1.2 (Tests)");
        QTest::newRow("a watcher without a host")
            << 0 << -1 << DiagnosticsAnswer::Yes << DiagnosticsAnswer::No << DiagnosticsAnswer::No
            << QString();
        QTest::newRow("nothing") << -1 << -1 << DiagnosticsAnswer::No << DiagnosticsAnswer::No
                                 << DiagnosticsAnswer::No << QString();
        QTest::newRow("a service that never answers")
            << 1 << 0 << DiagnosticsAnswer::Yes << DiagnosticsAnswer::Yes
            << DiagnosticsAnswer::NoAnswer << QString();
    }

    void busAnswers()
    {
        QFETCH(int, watcher);
        QFETCH(int, notifications);
        QFETCH(DiagnosticsAnswer, watcherAnswer);
        QFETCH(DiagnosticsAnswer, hostAnswer);
        QFETCH(DiagnosticsAnswer, notificationAnswer);
        QFETCH(QString, server);

        PrivateBus bus;
        QVERIFY(bus.isValid());
        QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
        HostWatcher hostWatcher(watcher == 1);
        if (watcher >= 0) {
            QVERIFY(desktop.registerObject(QStringLiteral("/StatusNotifierWatcher"), &hostWatcher,
                                           QDBusConnection::ExportAllContents));
            QVERIFY(desktop.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        }
        NamedNotifications service(notifications == 1);
        if (notifications >= 0) {
            QVERIFY(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                           &service, QDBusConnection::ExportAllSlots));
            QVERIFY(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
        }

        const BusAnswers answers = askSessionBus(bus.connect(QStringLiteral("client")), 600);
        QCOMPARE(answers.watcher, watcherAnswer);
        QCOMPARE(answers.host, hostAnswer);
        QCOMPARE(answers.notifications, notificationAnswer);
        if (!server.isEmpty()) {
            QCOMPARE(answers.notificationServer, server);
        }
        if (notificationAnswer == DiagnosticsAnswer::No) {
            // The bus's own words: nobody owns the name.
            QVERIFY2(!answers.notificationServer.isEmpty(), "no reason given");
        }
    }

    void noBusAsksNothing()
    {
        const BusAnswers answers = askSessionBus(
            QDBusConnection::connectToBus(QStringLiteral("disabled:"), QStringLiteral("none")),
            600);
        QCOMPARE(answers.watcher, DiagnosticsAnswer::NotAsked);
        QCOMPARE(answers.host, DiagnosticsAnswer::NotAsked);
        QCOMPARE(answers.notifications, DiagnosticsAnswer::NotAsked);
    }

    // The tray class's own plan, from a Qt icon that is never shown.
    void trayLook()
    {
        BusAnswers answers;
        answers.host = DiagnosticsAnswer::Yes;
        TrayLook look = lookAtTray(answers);
        QVERIFY(look.observed.hostKnown);
        QVERIFY(look.plan.showOwnItem);
        answers.host = DiagnosticsAnswer::NoAnswer;
        look = lookAtTray(answers);
        QVERIFY(!look.observed.hostKnown);
        // Offscreen: no X11, so nothing can show before a host answers.
        QVERIFY(!look.plan.showOwnItem && !look.plan.showQtIcon);
    }
};

QTEST_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
