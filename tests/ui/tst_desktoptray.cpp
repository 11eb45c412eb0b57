// SPDX-License-Identifier: GPL-3.0-or-later
#include "appicon.h"
#include "desktoptray.h"
#include "privatebus.h"
#include "statusnotifierhostwatch.h"
#include "statusnotifieritem.h"
#include "statusnotifiertypes.h"
#include "traychoice.h"

#include <QAction>
#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMenu>
#include <QMutex>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <cstdio>
#include <memory>

static const char probeVariable[] = "TALVIK_TRAY_KIND_PROBE";

// What a panel's StatusNotifierWatcher offers: the host flag, the host signals and the item
// registrations, which it records.
class FakeWatcher : public QObject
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

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker lock(&m_mutex);
        m_items << service;
    }

signals:
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private:
    std::atomic<bool> m_host{false};
    mutable QMutex m_mutex;
    QStringList m_items;
};

// The panel's side of the bus, answering from a thread of its own as another process would.
class FakePanel
{
public:
    FakePanel(PrivateBus &bus, const QString &name)
        : m_connection(bus.connect(name))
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
    if (!QTest::qWaitFor([&] { return watcher.isFinished(); }, 10000)) {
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

QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *text : list) {
        out << QString::fromUtf8(text);
    }
    return out;
}

// Starts a fresh process of this test under an X server of its own (with-xvfb.sh), where Qt's
// generic theme makes the choice (the offscreen platform has a theme of its own, without
// tray), and returns what kind of tray icon Qt made there.
QString probeTrayKind(const QString &busAddress)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(TALVIK_WITH_XVFB), {QCoreApplication::applicationFilePath()});
    const bool finished =
        QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 60000);
    if (!finished) {
        probe.kill();
        probe.waitForFinished(10000);
    }
    if (finished && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
        return QString::fromUtf8(probe.readAllStandardOutput().trimmed());
    return QString();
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
    void qtIconKind_data();
    void qtIconKind();
    void hostWatch_data();
    void hostWatch();
    void ownItem();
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

void TestDesktopTray::plan_data()
{
    QTest::addColumn<bool>("qtIconIsItem");
    QTest::addColumn<bool>("docked");
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("x11");
    QTest::addColumn<TrayPlan>("expected");

    const TrayPlan qtIcon{true, false};
    const TrayPlan ownItem{false, true};
    const TrayPlan nothing{false, false};
    QTest::newRow("no tray at all: Qt's icon waits for an XEmbed tray")
        << false << false << false << true << qtIcon;
    QTest::newRow("docked by XEmbed") << false << true << false << true << qtIcon;
    QTest::newRow("a host comes, not docked: the own item")
        << false << false << true << true << ownItem;
    QTest::newRow("a host comes, docked: stays docked, one icon")
        << false << true << true << true << qtIcon;
    QTest::newRow("Qt's own item, no host yet: it follows the watcher itself")
        << true << false << false << true << qtIcon;
    QTest::newRow("Qt's own item with a host") << true << false << true << true << qtIcon;
    QTest::newRow("Qt's own item, an XEmbed tray too") << true << true << true << true << qtIcon;
    // Wayland: Qt's XEmbed icon can never show; only an item can.
    QTest::newRow("off X11, no host: nothing shown yet")
        << false << false << false << false << nothing;
    QTest::newRow("off X11, a host comes: the own item")
        << false << false << true << false << ownItem;
    QTest::newRow("off X11, Qt's own item") << true << false << false << false << qtIcon;
}

void TestDesktopTray::plan()
{
    QFETCH(bool, qtIconIsItem);
    QFETCH(bool, docked);
    QFETCH(bool, host);
    QFETCH(bool, x11);
    QFETCH(TrayPlan, expected);

    const TrayPlan plan = planTray(qtIconIsItem, docked, host, x11);
    QCOMPARE(plan.showQtIcon, expected.showQtIcon);
    QCOMPARE(plan.showOwnItem, expected.showOwnItem);
}

void TestDesktopTray::qtIconKind_data()
{
    QTest::addColumn<bool>("watcher");
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("isItem");

    QTest::newRow("no watcher: XEmbed") << false << false << false;
    QTest::newRow("watcher without host: XEmbed") << true << false << false;
    QTest::newRow("watcher with host: Qt's own item") << true << true << true;
}

// Qt makes this choice privately, once per process, as the first tray icon is constructed;
// the glue reads it from Qt's private data. Each case runs in a fresh process of this test,
// against the desktop it finds there.
void TestDesktopTray::qtIconKind()
{
    QFETCH(bool, watcher);
    QFETCH(bool, host);
    QFETCH(bool, isItem);

    FakePanel panel(*m_bus, uniqueName("panel"));
    if (watcher) {
        QVERIFY(panel.start(host));
    }
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        QSKIP("Xvfb is not installed");
    }
    const QString kind = probeTrayKind(m_bus->address());
    QVERIFY2(!kind.isEmpty(), "no answer from the probe under an X server of its own");
    QCOMPARE(kind, isItem ? QStringLiteral("item") : QStringLiteral("xembed"));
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
    QTRY_VERIFY(!answers.isEmpty());
    QVERIFY(watch.isKnown());
    QCOMPARE(watch.hostPresent(), host);
    if (!bus) {
        return;
    }

    if (!watcher) {
        QVERIFY(panel.start(false));
    }
    panel.setHost(true);
    QTRY_VERIFY(watch.hostPresent());
    panel.setHost(false);
    QTRY_VERIFY(!watch.hostPresent());
    panel.setHost(true);
    QTRY_VERIFY(watch.hostPresent());
    panel.leave();
    QTRY_VERIFY(!watch.hostPresent());
    QVERIFY(panel.start(true));
    QTRY_VERIFY(watch.hostPresent());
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
    StatusNotifierItem item(icon, QStringLiteral("Talvik"), &program.menu,
                            m_bus->connect(uniqueName("client")));
    QSignalSpy activations(&item, &StatusNotifierItem::activated);
    item.show();
    QTRY_COMPARE(panel.watcher().items(), QStringList{item.serviceName()});
    const QString service = item.serviceName();
    QVERIFY(service.startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));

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
    for (const StatusNotifierPixmap &pixmap : qAsConst(pixmaps)) {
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
    QTRY_COMPARE(exportedMenu(panel, service),
                 texts({"currentprinter - 10.0.0.5", "currentuser - alice (off)", "-", "preference",
                        "-", "exit"}));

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

    item.hide();
    QTRY_VERIFY(!hasOwner(panel, service));
    item.show();
    QTRY_COMPARE(panel.watcher().items(), (QStringList{service, service}));
    QVERIFY(hasOwner(panel, service));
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
    DesktopTray tray(&trayIcon, m_bus->connect(uniqueName("client")));
    QSignalSpy activations(&tray, &DesktopTray::activated);
    QVERIFY(!xembedTrayPossible());
    tray.show();
    QVERIFY(!trayIcon.isVisible());

    for (int round = 1; round <= 2; ++round) {
        QVERIFY(panel.start(true));
        QTRY_COMPARE(panel.watcher().items().size(), round);
        QVERIFY(tray.ownItem() != nullptr && tray.ownItem()->isShown());
        QVERIFY(!trayIcon.isVisible());
        panel.leave();
        QTRY_VERIFY(!tray.ownItem()->isShown());
        QVERIFY(!trayIcon.isVisible());
    }
    QVERIFY(panel.start(true));
    QTRY_COMPARE(panel.watcher().items().size(), 3);
    const QString service = panel.watcher().items().last();
    callFromPanel(panel, service, QStringLiteral("/StatusNotifierItem"),
                  QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {0, 0});
    QCOMPARE(activations.size(), 1);
    QCOMPARE(activations.at(0).at(0).value<QSystemTrayIcon::ActivationReason>(),
             QSystemTrayIcon::Trigger);
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(probeVariable)) {
        // One tray icon in a fresh process: which kind Qt made of it.
        QApplication app(argc, argv);
        QSystemTrayIcon icon;
        std::printf("%s\n", qtTrayIconIsItem(&icon) ? "item" : "xembed");
        return 0;
    }
    QApplication app(argc, argv);
    TestDesktopTray test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktoptray.moc"
