// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/privatebus.h"
#include "support/testtime.h"
#include "ui/tray/desktoptray.h"
#include "ui/tray/qttrayicon.h"
#include "ui/tray/statusnotifierhostwatch.h"
#include "ui/tray/statusnotifieritem.h"
#include "ui/tray/statusnotifiertypes.h"
#include "ui/tray/trayplan.h"
#include "ui/tray/x11display.h"
#include "ui/windows/appicon.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMenu>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <memory>

static const char scenarioVariable[] = "TALVIK_TRAY_SCENARIO";
static const char scenarioBusVariable[] = "TALVIK_TRAY_SCENARIO_BUS";

// What a panel's StatusNotifierWatcher offers: the host flag, the host signals and the item
// registrations, which it records.
class FakeWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)

public:
    bool hostRegistered() const { return m_host; }
    void setHost(bool host)
    {
        m_host = host;
        if (host) {
            emit StatusNotifierHostRegistered();
        } else {
            emit StatusNotifierHostUnregistered();
        }
    }
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }
    // Who sent each registration, in turn.
    QStringList senders() const
    {
        QMutexLocker lock(&m_mutex);
        return m_senders;
    }

    // The next count registrations are refused, the later ones taken.
    void refuse(int count) { m_refusals = count; }
    // Answers wait until answerHeld(), in the order the registrations came.
    void holdAnswers() { m_holding = true; }
    void answerHeld()
    {
        QMutexLocker lock(&m_mutex);
        m_holding = false;
        for (const QDBusMessage &answer : qAsConst(m_held)) {
            m_answerConnection.send(answer);
        }
        m_held.clear();
    }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker lock(&m_mutex);
        m_items << service;
        m_senders << message().service();
        const bool refused = m_refusals.fetch_sub(1) > 0;
        setDelayedReply(true);
        const QDBusMessage answer =
            refused ? message().createErrorReply(QDBusError::Failed, QStringLiteral("refused"))
                    : message().createReply();
        m_answerConnection = connection();
        if (m_holding) {
            m_held << answer;
        } else {
            m_answerConnection.send(answer);
        }
    }

signals:
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private:
    std::atomic<bool> m_host{false};
    std::atomic<int> m_refusals{0};
    std::atomic<bool> m_holding{false};
    mutable QMutex m_mutex;
    QStringList m_items;
    QStringList m_senders;
    QList<QDBusMessage> m_held;
    QDBusConnection m_answerConnection{QString()};
};

// The panel's side of the bus, answering from a thread of its own as another process would.
class FakePanel
{
public:
    FakePanel(PrivateBus &bus, const QString &name)
        : FakePanel(bus.connect(name))
    {
    }
    explicit FakePanel(QDBusConnection connection)
        : m_connection(connection)
    {
        m_thread.start();
        m_watcher.moveToThread(&m_thread);
    }
    ~FakePanel()
    {
        leave();
        // Back to this thread, where it ends.
        QThread *here = QThread::currentThread();
        onWatcherThread([this, here] { m_watcher.moveToThread(here); });
        m_thread.quit();
        m_thread.wait();
    }

    // On the watcher's own thread, where Qt makes the export's helper objects.
    bool start(bool host)
    {
        bool started = false;
        onWatcherThread([this, host, &started] {
            m_watcher.setHost(host);
            started = m_connection.registerObject(QStringLiteral("/StatusNotifierWatcher"),
                                                  &m_watcher, QDBusConnection::ExportAllContents) &&
                      m_connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        });
        return started;
    }
    void leave()
    {
        onWatcherThread([this] {
            m_connection.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
            m_connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        });
    }
    void setHost(bool host)
    {
        onWatcherThread([this, host] { m_watcher.setHost(host); });
    }
    // Keeps the watcher's thread busy, so that questions to it go unanswered, until released.
    void hold(QSemaphore *release)
    {
        QMetaObject::invokeMethod(
            &m_watcher, [release] { release->acquire(); }, Qt::QueuedConnection);
    }
    FakeWatcher &watcher() { return m_watcher; }
    QDBusConnection &connection() { return m_connection; }

private:
    template<typename F> void onWatcherThread(F work)
    {
        QMetaObject::invokeMethod(&m_watcher, work, Qt::BlockingQueuedConnection);
    }

    QThread m_thread;
    QDBusConnection m_connection;
    FakeWatcher m_watcher;
};

namespace {

// A call from the panel's connection, its answer awaited while the test's loop runs.
QDBusMessage callFromPanel(FakePanel &panel, const QString &service, const QString &path,
                           const QString &interface, const QString &method,
                           const QVariantList &arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    QDBusPendingCallWatcher watcher(panel.connection().asyncCall(call));
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, TestTime::scaled(10000))) {
        return QDBusMessage();
    }
    return watcher.reply();
}

QVariant itemProperty(FakePanel &panel, const QString &service, const QString &name)
{
    const QDBusMessage reply =
        callFromPanel(panel, service, QStringLiteral("/StatusNotifierItem"),
                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                      {QStringLiteral("org.kde.StatusNotifierItem"), name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return QVariant();
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The exported menu's top level as a panel reads it over com.canonical.dbusmenu: each
// entry's label, "(off)" after a disabled one, "-" for a separator.
QStringList exportedMenu(FakePanel &panel, const QString &service)
{
    const QDBusMessage reply = callFromPanel(panel, service, QStringLiteral("/MenuBar"),
                                             QStringLiteral("com.canonical.dbusmenu"),
                                             QStringLiteral("GetLayout"), {0, 1, QStringList()});
    QStringList entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        return entries;
    }
    const QDBusArgument layout = reply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument childArgument = child.variant().value<QDBusArgument>();
        int childId = 0;
        QVariantMap entry;
        childArgument.beginStructure();
        childArgument >> childId >> entry;
        childArgument.endStructure();
        if (!entry.value(QStringLiteral("visible"), true).toBool()) {
            continue;
        }
        if (entry.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
            entries << QStringLiteral("-");
        } else {
            entries << entry.value(QStringLiteral("label")).toString() +
                           (entry.value(QStringLiteral("enabled"), true).toBool()
                                ? QString()
                                : QStringLiteral(" (off)"));
        }
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

bool hasOwner(FakePanel &panel, const QString &name)
{
    const QDBusMessage reply = callFromPanel(
        panel, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {name});
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// The names on the bus that the connection with this unique name owns, itself included.
QStringList ownedNames(FakePanel &panel, const QString &unique)
{
    const QDBusMessage reply = callFromPanel(
        panel, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    QStringList owned;
    for (const QString &name : reply.arguments().value(0).toStringList()) {
        const QDBusMessage owner = callFromPanel(
            panel, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"), {name});
        if (owner.arguments().value(0).toString() == unique) {
            owned << name;
        }
    }
    return owned;
}

QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *text : list) {
        out << QString::fromUtf8(text);
    }
    return out;
}

// Runs one scenario of runScenario() below in a fresh process of this test under an X server of
// its own (with-xvfb.sh), where Qt's generic theme decides what its icon becomes (the offscreen
// platform has a theme of its own, without tray), and returns what the scenario printed.
QStringList runScenarioProcess(const QString &busAddress, const QString &scenario)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(scenarioVariable), scenario);
    environment.insert(QString::fromLatin1(scenarioBusVariable), busAddress);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(TALVIK_WITH_XVFB), {QCoreApplication::applicationFilePath()});
    const bool finished = QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; },
                                          TestTime::scaled(60000));
    if (!finished) {
        probe.kill();
        probe.waitForFinished(TestTime::scaled(10000));
    }
    if (finished && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
        return QString::fromUtf8(probe.readAllStandardOutput())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return QStringList();
}

} // namespace

// The menu the program builds, in its first-run state.
struct ProgramMenu
{
    ProgramMenu()
    {
        menu.addAction(&printer);
        menu.addAction(&user);
        menu.addSeparator();
        menu.addAction(&preference);
        menu.addSeparator();
        menu.addAction(&exit);
        printer.setEnabled(false);
        user.setEnabled(false);
    }
    QMenu menu{QStringLiteral("Talvik")};
    QAction printer{QStringLiteral("currentprinter - none")};
    QAction user{QStringLiteral("currentuser - none")};
    QAction preference{QStringLiteral("preference")};
    QAction exit{QStringLiteral("exit")};
};

Q_DECLARE_METATYPE(TrayPlan)
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

class TestDesktopTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plan_data();
    void plan();
    void desktop_data();
    void desktop();
    void hostWatch_data();
    void hostWatch();
    void ownItem();
    void hiddenAtOnce();
    void menuProperty_data();
    void menuProperty();
    void lateAnswer_data();
    void lateAnswer();
    void refusedThenWatcherRestarts();
    void balloonSeen_data();
    void balloonSeen();
    void followsTheWatcher();

private:
    QString uniqueName(const char *what) const
    {
        return QString::fromLatin1(what) + QLatin1Char('-') +
               QString::fromUtf8(QTest::currentTestFunction()) + QLatin1Char('-') +
               QString::fromUtf8(QTest::currentDataTag());
    }

    std::unique_ptr<PrivateBus> m_bus;
};

void TestDesktopTray::initTestCase()
{
    qRegisterMetaType<QSystemTrayIcon::ActivationReason>();
    QCoreApplication::setApplicationName(QStringLiteral("Talvik"));
    m_bus.reset(new PrivateBus);
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
}

namespace {

// One row's observations, written as the flags that are set.
TrayObservations observed(QStringList flags)
{
    TrayObservations o;
    o.x11 = flags.removeAll(QStringLiteral("x11")) > 0;
    o.qtIconIsItem = flags.removeAll(QStringLiteral("qtItem")) > 0;
    o.qtIconShown = flags.removeAll(QStringLiteral("qtShown")) > 0;
    o.xembedTray = flags.removeAll(QStringLiteral("xembedTray")) > 0;
    o.hostKnown = flags.removeAll(QStringLiteral("known")) > 0;
    o.itemHost = flags.removeAll(QStringLiteral("host")) > 0;
    o.ownItemRegistered = flags.removeAll(QStringLiteral("registered")) > 0;
    o.ownItemRefused = flags.removeAll(QStringLiteral("refused")) > 0;
    if (!flags.isEmpty()) {
        qFatal("unknown observation %s", qPrintable(flags.join(QLatin1Char(' '))));
    }
    return o;
}

} // namespace

void TestDesktopTray::plan_data()
{
    QTest::addColumn<QString>("observations");
    QTest::addColumn<TrayPlan>("expected");

    const TrayPlan qtIcon{true, false, false};
    const TrayPlan ownItem{false, true, false};
    const TrayPlan both{true, true, false};
    const TrayPlan nothing{false, false, false};
    const TrayPlan toXEmbed{false, false, true};
    auto row = [](const char *name, const char *flags, TrayPlan plan) {
        QTest::newRow(name) << QString::fromLatin1(flags) << plan;
    };
    // Before the bus answers: at once, what can show.
    row("X11, bus not answered yet: Qt's XEmbed icon at once, for a tray that is there", "x11",
        qtIcon);
    row("X11, bus not answered, Qt's item (Debian 13 with any watcher)", "x11 qtItem", qtIcon);
    row("off X11, bus not answered: nothing yet", "", nothing);
    row("off X11, bus not answered, Qt's item", "qtItem", qtIcon);
    // No host: Qt's XEmbed icon on X11.
    row("no tray at all: Qt's icon waits for an XEmbed tray", "x11 known qtShown", qtIcon);
    row("XEmbed tray only: docked", "x11 known qtShown xembedTray", qtIcon);
    row("off X11, no host: nothing", "known", nothing);
    // Debian 13's Qt makes an item for a watcher without host; Qt 5.15.8 an XEmbed icon.
    row("watcher without host + XEmbed tray, Qt made an item: it becomes XEmbed",
        "x11 known qtItem qtShown xembedTray", toXEmbed);
    row("watcher without host + XEmbed tray, Qt's XEmbed icon: docked",
        "x11 known qtShown xembedTray", qtIcon);
    row("watcher without host, no XEmbed tray, Qt made an item: XEmbed, to wait for a tray",
        "x11 known qtItem qtShown", toXEmbed);
    row("off X11, Qt's item, no host: dropped, the own item takes a host later",
        "known qtItem qtShown", toXEmbed);
    // A host: an item, whoever made it.
    row("host at the start, Qt made the item", "x11 known qtItem qtShown host", qtIcon);
    row("host and XEmbed tray, Qt made the item", "x11 known qtItem qtShown xembedTray host",
        qtIcon);
    row("off X11, host, Qt's item", "known qtItem qtShown host", qtIcon);
    row("host came after the client, icon not docked: the own item alone", "x11 known qtShown host",
        ownItem);
    row("host came after an XEmbed dock: the item, the docked icon stays until it is taken",
        "x11 known qtShown xembedTray host", both);
    row("host came after an XEmbed dock, item taken: the XEmbed icon goes",
        "x11 known qtShown xembedTray host registered", ownItem);
    row("host, XEmbed tray, Qt's icon hidden: it is not shown for the hand-over",
        "x11 known xembedTray host", ownItem);
    row("host, item taken, Qt's icon hidden", "x11 known xembedTray host registered", ownItem);
    row("off X11, a host comes: the own item", "known host", ownItem);
    row("host refused the item: Qt's XEmbed icon", "x11 known xembedTray host refused", qtIcon);
    row("off X11, host refused the item: nothing", "known host refused", nothing);
    // A panel restart: the host goes, with the item; Qt's icon takes the XEmbed tray.
    row("host gone, XEmbed tray stays", "x11 known xembedTray", qtIcon);
}

void TestDesktopTray::plan()
{
    QFETCH(QString, observations);
    QFETCH(TrayPlan, expected);

    const TrayPlan plan =
        planTray(observed(observations.split(QLatin1Char(' '), Qt::SkipEmptyParts)));
    QCOMPARE(plan.showQtIcon, expected.showQtIcon);
    QCOMPARE(plan.showOwnItem, expected.showOwnItem);
    QCOMPARE(plan.qtIconToXEmbed, expected.qtIconToXEmbed);
}

void TestDesktopTray::desktop_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no watcher")
        << QStringLiteral("no watcher")
        << QStringList{QStringLiteral("made xembed"), QStringLiteral("shown-at-once yes"),
                       QStringLiteral("settled xembed qt-shown=yes own-item=no items=0")};
    // Qt 5.15.8 makes an XEmbed icon here, Debian 13's Qt an item that nothing would draw.
    QTest::newRow("watcher without host")
        << QStringLiteral("watcher without host")
        << QStringList{QStringLiteral("shown-at-once yes"),
                       QStringLiteral("settled xembed qt-shown=yes own-item=no items=0")};
    QTest::newRow("watcher with host")
        << QStringLiteral("watcher with host")
        << QStringList{QStringLiteral("made item"), QStringLiteral("shown-at-once yes"),
                       QStringLiteral("settled item qt-shown=yes own-item=no items=1")};
    QTest::newRow("host leaves and comes back")
        << QStringLiteral("host leaves and comes back")
        << QStringList{QStringLiteral("made item"),
                       QStringLiteral("shown-at-once yes"),
                       QStringLiteral("settled item qt-shown=yes own-item=no items=1"),
                       QStringLiteral("host-gone xembed qt-shown=yes own-item=no items=0"),
                       QStringLiteral("host-back xembed qt-shown=no own-item=yes items=1"),
                       QStringLiteral("menu yes")};
    // The watcher does not answer the tray's question for now: Qt's icon is shown anyway, for
    // an XEmbed tray to take, instead of waiting for the bus (up to its 25 s).
    QTest::newRow("watcher that does not answer")
        << QStringLiteral("unanswered") << QStringList{QStringLiteral("shown-at-once yes")};
}

// What the tray class makes of a desktop on X11, in a fresh process of this test each, whatever
// this Qt decides for its own icon.
void TestDesktopTray::desktop()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, expected);

    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        QSKIP("Xvfb is not installed");
    }
    const QStringList said = runScenarioProcess(m_bus->address(), scenario);
    QVERIFY2(!said.isEmpty(), "no answer from the scenario under an X server of its own");
    for (const QString &line : expected) {
        QVERIFY2(
            said.contains(line),
            qPrintable(QStringLiteral("%1 not in: %2").arg(line, said.join(QLatin1String("; ")))));
    }
}

void TestDesktopTray::hostWatch_data()
{
    QTest::addColumn<bool>("bus");
    QTest::addColumn<bool>("watcher");
    QTest::addColumn<bool>("host");

    QTest::newRow("no bus") << false << false << false;
    QTest::newRow("no watcher") << true << false << false;
    QTest::newRow("watcher without host") << true << true << false;
    QTest::newRow("watcher with host") << true << true << true;
}

// The first answer, and then a panel that comes, registers its host, goes and comes back.
void TestDesktopTray::hostWatch()
{
    QFETCH(bool, bus);
    QFETCH(bool, watcher);
    QFETCH(bool, host);

    FakePanel panel(*m_bus, uniqueName("panel"));
    if (watcher) {
        QVERIFY(panel.start(host));
    }
    const QDBusConnection connection =
        bus ? m_bus->connect(uniqueName("client")) : QDBusConnection(QStringLiteral("none"));
    StatusNotifierHostWatch watch(connection);
    QSignalSpy answers(&watch, &StatusNotifierHostWatch::answered);
    QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), TestTime::scaled(5000));
    QVERIFY(watch.isKnown());
    QCOMPARE(watch.hostPresent(), host);
    if (!bus) {
        return;
    }

    if (!watcher) {
        QVERIFY(panel.start(false));
    }
    panel.setHost(true);
    QTRY_VERIFY_WITH_TIMEOUT(watch.hostPresent(), TestTime::scaled(5000));
    panel.setHost(false);
    QTRY_VERIFY_WITH_TIMEOUT(!watch.hostPresent(), TestTime::scaled(5000));
    panel.setHost(true);
    QTRY_VERIFY_WITH_TIMEOUT(watch.hostPresent(), TestTime::scaled(5000));
    panel.leave();
    QTRY_VERIFY_WITH_TIMEOUT(!watch.hostPresent(), TestTime::scaled(5000));
    QVERIFY(panel.start(true));
    QTRY_VERIFY_WITH_TIMEOUT(watch.hostPresent(), TestTime::scaled(5000));
}

// The program's own item: registered at the watcher under its own name, with the icon, the
// tooltip and the menu, which follows the actions; the activation reasons as Qt's icon has
// them; gone from the bus when hidden, back when shown again.
void TestDesktopTray::ownItem()
{
    FakePanel panel(*m_bus, uniqueName("panel"));
    QVERIFY(panel.start(true));
    ProgramMenu program;
    const QIcon icon = makeAppIcon();
    StatusNotifierItem item(icon, QStringLiteral("Talvik"), &program.menu, m_bus->address());
    QSignalSpy activations(&item, &StatusNotifierItem::activated);
    item.show();
    QTRY_COMPARE_WITH_TIMEOUT(panel.watcher().items(), QStringList{item.serviceName()},
                              TestTime::scaled(5000));
    const QString service = item.serviceName();
    // Under the unique name of the connection that registers it and owns nothing else: the
    // one name a watcher that also scans the bus for items finds it by.
    QVERIFY(service.startsWith(QLatin1Char(':')));
    QCOMPARE(panel.watcher().senders(), QStringList{service});
    QCOMPARE(ownedNames(panel, service), QStringList{service});

    QCOMPARE(itemProperty(panel, service, QStringLiteral("Id")).toString(),
             QStringLiteral("Talvik"));
    QCOMPARE(itemProperty(panel, service, QStringLiteral("Title")).toString(),
             QStringLiteral("Talvik"));
    QCOMPARE(itemProperty(panel, service, QStringLiteral("Status")).toString(),
             QStringLiteral("Active"));
    QCOMPARE(itemProperty(panel, service, QStringLiteral("ItemIsMenu")).toBool(), false);
    QCOMPARE(itemProperty(panel, service, QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
             QStringLiteral("/MenuBar"));
    StatusNotifierToolTip tip;
    itemProperty(panel, service, QStringLiteral("ToolTip")).value<QDBusArgument>() >> tip;
    QCOMPARE(tip.title, QStringLiteral("Talvik"));
    StatusNotifierPixmaps pixmaps;
    itemProperty(panel, service, QStringLiteral("IconPixmap")).value<QDBusArgument>() >> pixmaps;
    QCOMPARE(pixmaps.size(), 2);
    QCOMPARE(pixmaps.first().width, 22);
    QCOMPARE(pixmaps.last().width, 64);
    for (const StatusNotifierPixmap &pixmap : std::as_const(pixmaps)) {
        QCOMPARE(pixmap.height, pixmap.width);
        QCOMPARE(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
        // ARGB32 in network byte order: the picture as the icon draws it.
        const QImage expected = icon.pixmap(QSize(pixmap.width, pixmap.height))
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
        const int x = pixmap.width / 2;
        const int y = pixmap.height / 2;
        const auto *bytes =
            reinterpret_cast<const uchar *>(pixmap.bytes.constData()) + (y * pixmap.width + x) * 4;
        const QRgb pixel = expected.pixel(x, y);
        QVERIFY(qAlpha(pixel) > 0);
        QCOMPARE(bytes[0], uchar(qAlpha(pixel)));
        QCOMPARE(bytes[1], uchar(qRed(pixel)));
        QCOMPARE(bytes[2], uchar(qGreen(pixel)));
        QCOMPARE(bytes[3], uchar(qBlue(pixel)));
    }

    QCOMPARE(exportedMenu(panel, service),
             texts({"currentprinter - none (off)", "currentuser - none (off)", "-", "preference",
                    "-", "exit"}));
    program.printer.setText(QStringLiteral("currentprinter - 10.0.0.5"));
    program.printer.setEnabled(true);
    program.user.setText(QStringLiteral("currentuser - alice"));
    QTRY_COMPARE_WITH_TIMEOUT(exportedMenu(panel, service),
                              texts({"currentprinter - 10.0.0.5", "currentuser - alice (off)", "-",
                                     "preference", "-", "exit"}),
                              TestTime::scaled(5000));

    for (const char *method : {"Activate", "SecondaryActivate", "ContextMenu"}) {
        callFromPanel(panel, service, QStringLiteral("/StatusNotifierItem"),
                      QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(method),
                      {0, 0});
    }
    QCOMPARE(activations.size(), 3);
    QCOMPARE(activations.at(0).at(0).value<QSystemTrayIcon::ActivationReason>(),
             QSystemTrayIcon::Trigger);
    QCOMPARE(activations.at(1).at(0).value<QSystemTrayIcon::ActivationReason>(),
             QSystemTrayIcon::MiddleClick);
    QCOMPARE(activations.at(2).at(0).value<QSystemTrayIcon::ActivationReason>(),
             QSystemTrayIcon::Context);
    // Off X11 the host shows the exported menu itself: a position means nothing here.
    QTest::qWait(100);
    QVERIFY(!program.menu.isVisible());

    item.hide();
    QTRY_VERIFY_WITH_TIMEOUT(!hasOwner(panel, service), TestTime::scaled(5000));
    // Shown again: a new connection, with the item and its menu.
    item.show();
    QTRY_COMPARE_WITH_TIMEOUT(panel.watcher().items().size(), 2, TestTime::scaled(5000));
    const QString again = item.serviceName();
    QVERIFY(again != service);
    QCOMPARE(panel.watcher().items(), (QStringList{service, again}));
    QVERIFY(hasOwner(panel, again));
    QCOMPARE(itemProperty(panel, again, QStringLiteral("Id")).toString(), QStringLiteral("Talvik"));
    QCOMPARE(exportedMenu(panel, again),
             texts({"currentprinter - 10.0.0.5", "currentuser - alice (off)", "-", "preference",
                    "-", "exit"}));
}

// Hidden again at once, before the watcher answered: whatever reached the watcher leaves with
// the item's connection, or it would be a second icon beside the one shown meanwhile.
void TestDesktopTray::hiddenAtOnce()
{
    FakePanel panel(*m_bus, uniqueName("panel"));
    QVERIFY(panel.start(true));
    ProgramMenu program;
    StatusNotifierItem item(makeAppIcon(), QStringLiteral("Talvik"), &program.menu,
                            m_bus->address());
    item.show();
    const QString first = item.serviceName();
    item.hide();
    QTRY_VERIFY_WITH_TIMEOUT(!hasOwner(panel, first), TestTime::scaled(5000));
    QTest::qWait(200);
    QVERIFY(!item.isRegistered());
    for (const QString &service : panel.watcher().items()) {
        QVERIFY(!hasOwner(panel, service));
    }

    item.show();
    QTRY_VERIFY_WITH_TIMEOUT(item.isRegistered(), TestTime::scaled(5000));
    QCOMPARE(panel.watcher().items().last(), item.serviceName());
    QVERIFY(hasOwner(panel, item.serviceName()));
}

void TestDesktopTray::menuProperty_data()
{
    QTest::addColumn<bool>("knownEntry");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");

    QTest::newRow("an entry's label")
        << true << QStringLiteral("label") << QStringLiteral("currentprinter - none");
    QTest::newRow("an entry's property it does not have")
        << true << QStringLiteral("toggle-state") << QStringLiteral("error");
    QTest::newRow("an entry that does not exist")
        << false << QStringLiteral("label") << QStringLiteral("error");
}

// A panel asking for one property of one entry gets its value, or at once an error where there
// is none (no reply at all would keep the panel waiting for its timeout).
void TestDesktopTray::menuProperty()
{
    QFETCH(bool, knownEntry);
    QFETCH(QString, property);
    QFETCH(QString, expected);

    FakePanel panel(*m_bus, uniqueName("panel"));
    QVERIFY(panel.start(true));
    ProgramMenu program;
    StatusNotifierItem item(makeAppIcon(), QStringLiteral("Talvik"), &program.menu,
                            m_bus->address());
    item.show();
    QTRY_VERIFY_WITH_TIMEOUT(item.isRegistered(), TestTime::scaled(5000));
    const QString service = item.serviceName();
    const QDBusMessage layout = callFromPanel(panel, service, QStringLiteral("/MenuBar"),
                                              QStringLiteral("com.canonical.dbusmenu"),
                                              QStringLiteral("GetLayout"), {0, 1, QStringList()});
    QCOMPARE(layout.type(), QDBusMessage::ReplyMessage);
    const QDBusArgument tree = layout.arguments().at(1).value<QDBusArgument>();
    int rootId = 0;
    QVariantMap rootProperties;
    QDBusVariant first;
    tree.beginStructure();
    tree >> rootId >> rootProperties;
    tree.beginArray();
    tree >> first;
    const QDBusArgument firstEntry = first.variant().value<QDBusArgument>();
    int firstId = 0;
    firstEntry.beginStructure();
    firstEntry >> firstId;
    firstEntry.endStructure();
    tree.endArray();
    tree.endStructure();
    const int id = knownEntry ? firstId : firstId + 1000;

    QElapsedTimer clock;
    clock.start();
    const QDBusMessage reply = callFromPanel(panel, service, QStringLiteral("/MenuBar"),
                                             QStringLiteral("com.canonical.dbusmenu"),
                                             QStringLiteral("GetProperty"), {id, property});
    QVERIFY2(clock.elapsed() < 5000, "no answer until the call's timeout");
    if (expected == QLatin1String("error")) {
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    } else {
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant().toString(), expected);
    }
    // The menu's interface is where panels look for it.
    const QDBusMessage introspection = callFromPanel(
        panel, service, QStringLiteral("/MenuBar"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QVERIFY(introspection.arguments().value(0).toString().contains(
        QStringLiteral("<interface name=\"com.canonical.dbusmenu\">")));
}

void TestDesktopTray::lateAnswer_data()
{
    QTest::addColumn<bool>("hideBetween");
    QTest::newRow("hidden and shown again") << true;
    QTest::newRow("shown again") << false;
}

// The watcher answers the first registration late, with a refusal, after the item was shown
// again and registered anew: that answer belongs to a show that is over and decides nothing (a
// refusal taken now would hide the item for good).
void TestDesktopTray::lateAnswer()
{
    QFETCH(bool, hideBetween);

    FakePanel panel(*m_bus, uniqueName("panel"));
    QVERIFY(panel.start(true));
    panel.watcher().refuse(1);
    panel.watcher().holdAnswers();
    ProgramMenu program;
    StatusNotifierItem item(makeAppIcon(), QStringLiteral("Talvik"), &program.menu,
                            m_bus->address());
    bool everRefused = false;
    connect(&item, &StatusNotifierItem::registrationChanged,
            [&] { everRefused = everRefused || item.isRefused(); });
    item.show();
    QTRY_COMPARE_WITH_TIMEOUT(panel.watcher().items().size(), 1, TestTime::scaled(5000));
    if (hideBetween) {
        item.hide();
    }
    item.show();
    QTRY_COMPARE_WITH_TIMEOUT(panel.watcher().items().size(), 2, TestTime::scaled(5000));
    panel.watcher().answerHeld();
    QTRY_VERIFY_WITH_TIMEOUT(item.isRegistered(), TestTime::scaled(5000));
    QTest::qWait(200);
    QVERIFY(item.isRegistered());
    QVERIFY(!item.isRefused());
    QVERIFY(!everRefused);
    QVERIFY(hasOwner(panel, panel.watcher().items().last()));
}

// A watcher refused the item; when it restarts (a panel that crashed and came back), the item
// is offered again and taken, instead of the refusal holding for good.
void TestDesktopTray::refusedThenWatcherRestarts()
{
    ProgramMenu program;
    QSystemTrayIcon trayIcon(makeAppIcon());
    trayIcon.setToolTip(QStringLiteral("Talvik"));
    trayIcon.setContextMenu(&program.menu);
    FakePanel panel(*m_bus, uniqueName("panel"));
    panel.watcher().refuse(1);
    QVERIFY(panel.start(true));
    DesktopTray tray(&trayIcon, m_bus->address());
    tray.show();
    QTRY_VERIFY_WITH_TIMEOUT(tray.ownItem() != nullptr && tray.ownItem()->isRefused(),
                             TestTime::scaled(5000));
    QTRY_VERIFY_WITH_TIMEOUT(!tray.ownItem()->isShown(), TestTime::scaled(5000));
    QTest::qWait(300);
    QCOMPARE(panel.watcher().items().size(), 1);
    QVERIFY(!tray.ownItem()->isShown());

    panel.leave();
    QVERIFY(panel.start(true));
    QTRY_VERIFY_WITH_TIMEOUT(tray.ownItem()->isRegistered(), TestTime::scaled(5000));
    QVERIFY(tray.ownItem()->isShown());
    QCOMPARE(panel.watcher().items().size(), 2);
    QVERIFY(hasOwner(panel, panel.watcher().items().last()));
}

void TestDesktopTray::balloonSeen_data()
{
    QTest::addColumn<QString>("observations");
    QTest::addColumn<bool>("seen");

    QTest::newRow("Qt's XEmbed icon docked") << "x11 known qtShown xembedTray" << true;
    QTest::newRow("Qt's XEmbed icon docked, a host beside")
        << "x11 known qtShown xembedTray host" << true;
    QTest::newRow("Qt's XEmbed icon, no XEmbed tray") << "x11 known qtShown" << false;
    QTest::newRow("Qt's XEmbed icon hidden, XEmbed tray there") << "x11 known xembedTray" << false;
    // Its balloon goes to the notification service, the one that did not answer.
    QTest::newRow("Qt's item, XEmbed tray also there")
        << "x11 known qtItem qtShown xembedTray host" << false;
    QTest::newRow("Qt's item, no XEmbed tray") << "x11 known qtItem qtShown host" << false;
}

// Where Qt's balloon is seen: only at Qt's XEmbed icon docked in an XEmbed tray.
void TestDesktopTray::balloonSeen()
{
    QFETCH(QString, observations);
    QFETCH(bool, seen);
    QCOMPARE(qtIconDockedByXEmbed(observed(observations.split(QLatin1Char(' ')))), seen);
}

// Qt's icon docks by XEmbed here (no bus when this process made its first icon), and there is
// no XEmbed tray off X11: the item appears with the watcher, leaves with it, comes back with
// it, and Qt's XEmbed icon, which cannot show here, is never shown.
void TestDesktopTray::followsTheWatcher()
{
    ProgramMenu program;
    QSystemTrayIcon trayIcon(makeAppIcon());
    trayIcon.setToolTip(QStringLiteral("Talvik"));
    trayIcon.setContextMenu(&program.menu);
    QVERIFY(!qtTrayIconIsItem(&trayIcon));

    FakePanel panel(*m_bus, uniqueName("panel"));
    DesktopTray tray(&trayIcon, m_bus->address());
    QSignalSpy activations(&tray, &DesktopTray::activated);
    QVERIFY(!displayIsX11());
    tray.show();
    QVERIFY(!trayIcon.isVisible());

    for (int round = 1; round <= 2; ++round) {
        QVERIFY(panel.start(true));
        QTRY_COMPARE_WITH_TIMEOUT(panel.watcher().items().size(), round, TestTime::scaled(5000));
        QVERIFY(tray.ownItem() != nullptr && tray.ownItem()->isShown());
        QVERIFY(!trayIcon.isVisible());
        panel.leave();
        QTRY_VERIFY_WITH_TIMEOUT(!tray.ownItem()->isShown(), TestTime::scaled(5000));
        QVERIFY(!trayIcon.isVisible());
    }
    QVERIFY(panel.start(true));
    QTRY_COMPARE_WITH_TIMEOUT(panel.watcher().items().size(), 3, TestTime::scaled(5000));
    const QString service = panel.watcher().items().last();
    callFromPanel(panel, service, QStringLiteral("/StatusNotifierItem"),
                  QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {0, 0});
    QCOMPARE(activations.size(), 1);
    QCOMPARE(activations.at(0).at(0).value<QSystemTrayIcon::ActivationReason>(),
             QSystemTrayIcon::Trigger);
}

namespace {

// One desktop, seen from inside the program: Qt's icon and the tray class on X11 (no XEmbed tray
// on this display), with a panel of the test's own on the bus. Prints "what value" lines.
int runScenario(const QString &scenario)
{
    const QString address = qEnvironmentVariable(scenarioBusVariable);
    FakePanel panel(QDBusConnection::connectToBus(address, QStringLiteral("panel")));
    const bool watcher = scenario != QLatin1String("no watcher");
    const bool host = scenario == QLatin1String("watcher with host") ||
                      scenario == QLatin1String("host leaves and comes back");
    if (watcher && !panel.start(host)) {
        return 1;
    }
    auto say = [](const char *what, const QString &value) {
        std::printf("%s %s\n", what, qPrintable(value));
        std::fflush(stdout);
    };
    auto yesNo = [](bool value) {
        return value ? QStringLiteral("yes") : QStringLiteral("no");
    };

    ProgramMenu program;
    QSystemTrayIcon trayIcon(makeAppIcon());
    trayIcon.setToolTip(QStringLiteral("Talvik"));
    trayIcon.setContextMenu(&program.menu);
    say("made", qtTrayIconIsItem(&trayIcon) ? QStringLiteral("item") : QStringLiteral("xembed"));
    // Qt asked the watcher as the icon was made; from here on it answers nothing for a while.
    QSemaphore release;
    if (scenario == QLatin1String("unanswered")) {
        panel.hold(&release);
    }
    DesktopTray tray(&trayIcon, address);
    tray.show();
    say("shown-at-once", yesNo(trayIcon.isVisible()));
    release.release();

    auto ownedItems = [&panel] {
        int owned = 0;
        const QStringList items = panel.watcher().items();
        // Qt's item and the own one may have had the same name, one after the other.
        for (const QString &item : QSet<QString>(items.begin(), items.end())) {
            owned += hasOwner(panel, item) ? 1 : 0;
        }
        return owned;
    };
    auto report = [&](const char *when) {
        say(when, QStringLiteral("%1 qt-shown=%2 own-item=%3 items=%4")
                      .arg(qtTrayIconIsItem(&trayIcon) ? QStringLiteral("item")
                                                       : QStringLiteral("xembed"))
                      .arg(yesNo(trayIcon.isVisible()))
                      .arg(yesNo(tray.ownItem() != nullptr && tray.ownItem()->isShown()))
                      .arg(ownedItems()));
    };
    QTest::qWait(1000);
    report("settled");
    if (scenario != QLatin1String("host leaves and comes back")) {
        return 0;
    }
    panel.setHost(false);
    QTest::qWait(1000);
    report("host-gone");
    panel.setHost(true);
    if (!QTest::qWaitFor(
            [&] { return tray.ownItem() != nullptr && tray.ownItem()->isRegistered(); },
            TestTime::scaled(10000))) {
        say("own-item", QStringLiteral("never registered"));
    }
    QTest::qWait(200);
    report("host-back");
    if (tray.ownItem() == nullptr) {
        return 0;
    }
    // Asked for its menu by a host, at a position on the screen.
    callFromPanel(panel, tray.ownItem()->serviceName(), QStringLiteral("/StatusNotifierItem"),
                  QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ContextMenu"),
                  {10, 10});
    say("menu",
        yesNo(QTest::qWaitFor([&] { return program.menu.isVisible(); }, TestTime::scaled(5000))));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(scenarioVariable)) {
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Talvik"));
        return runScenario(qEnvironmentVariable(scenarioVariable));
    }
    QApplication app(argc, argv);
    TestDesktopTray test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktoptray.moc"
