// SPDX-License-Identifier: GPL-3.0-or-later
#include "appicon.h"
#include "desktopnotificationsink.h"
#include "loopbackhttppeer.h"
#include "notificationroute.h"
#include "notificationwindow.h"
#include "privatebus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtTest>
#include <memory>

// The desktop's side of the bus: a connection of its own, on which the test's services are
// published; they answer while the test's loop runs.
class FakeDesktop
{
public:
    explicit FakeDesktop(PrivateBus &bus)
        : m_connection(
              bus.connect(QStringLiteral("desktop-") + QString::fromUtf8(QTest::currentDataTag())))
    {
    }
    ~FakeDesktop()
    {
        for (const QString &service : std::as_const(m_services)) {
            m_connection.unregisterService(service);
        }
        for (const QString &path : std::as_const(m_paths)) {
            m_connection.unregisterObject(path);
        }
    }

    bool publish(const QString &service, const QString &path, QObject *object,
                 QDBusConnection::RegisterOptions options)
    {
        m_paths << path;
        m_services << service;
        return m_connection.registerObject(path, object, options) &&
               m_connection.registerService(service);
    }

private:
    QDBusConnection m_connection;
    QStringList m_paths;
    QStringList m_services;
};

struct NotifyCall
{
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

// The desktop's notification service, recording what it is asked to show.
class RecordingSink : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<NotifyCall> calls;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int timeout)
    {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, timeout});
        return uint(calls.size());
    }
};

// A notification service that answers every Notify with an error, as a broken one does.
class FailingNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &,
                const QStringList &, const QVariantMap &, int)
    {
        sendErrorReply(QDBusError::Failed, QStringLiteral("broken"));
        return 0;
    }
};

// A notification service that takes every Notify and never answers, as a hung one does.
class SilentNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &,
                const QStringList &, const QVariantMap &, int)
    {
        setDelayedReply(true);
        ++taken;
        return 0;
    }

public:
    int taken = 0;
};

// The picture of an "image-data" hint, or a null image when the hint is malformed.
static QImage imageOf(const QVariant &hint)
{
    if (!hint.canConvert<QDBusArgument>())
        return QImage();
    const QDBusArgument argument = hint.value<QDBusArgument>();
    int width = 0, height = 0, stride = 0, bitsPerSample = 0, channels = 0;
    bool alpha = false;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> stride >> alpha >> bitsPerSample >> channels >> bytes;
    argument.endStructure();
    if (!alpha || bitsPerSample != 8 || channels != 4 || bytes.size() != stride * height)
        return QImage();
    return QImage(reinterpret_cast<const uchar *>(bytes.constData()), width, height, stride,
                  QImage::Format_RGBA8888)
        .copy();
}

// Qt's balloon, where one is shown.
static QWidget *shownBalloon()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qstrcmp(widget->metaObject()->className(), "QBalloonTip") == 0)
            return widget;
    }
    return nullptr;
}

class TestDesktopNotificationSink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clientShowsWhatNoServiceShows_data();
    void clientShowsWhatNoServiceShows();
    void notificationServiceGetsTheIcon_data();
    void notificationServiceGetsTheIcon();
    void fallbackLoggedInItsCategory();

    void cleanupTestCase();

private:
    std::unique_ptr<PrivateBus> m_bus;
    // An XEmbed tray on the test's own X display, where Qt's balloon can be shown.
    QProcess m_tray;
};

void TestDesktopNotificationSink::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Talvik"));
    m_bus.reset(new PrivateBus);
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_tray.start(QStringLiteral(TALVIK_XEMBED_TRAY),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                  QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                  QStringLiteral("--height"), QStringLiteral("32")});
    QVERIFY(m_tray.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TestDesktopNotificationSink::cleanupTestCase()
{
    m_tray.terminate();
    m_tray.waitForFinished();
}

void TestDesktopNotificationSink::clientShowsWhatNoServiceShows_data()
{
    QTest::addColumn<QString>("service"); // no bus, none, failing or silent
    QTest::addColumn<bool>("balloonSeen");

    for (const bool balloonSeen : {false, true}) {
        const char *where = balloonSeen ? "balloon" : "own window";
        QTest::addRow("no bus at all: %s", where) << QStringLiteral("no bus") << balloonSeen;
        QTest::addRow("no notification service on the bus: %s", where)
            << QStringLiteral("none") << balloonSeen;
        QTest::addRow("the service answers with an error: %s", where)
            << QStringLiteral("failing") << balloonSeen;
    }
    // Nothing waits for it: the client takes the message once the call's time is up.
    QTest::newRow("the service never answers: own window") << QStringLiteral("silent") << false;
}

// What no service shows, the client shows: in Qt's balloon where that is seen, otherwise in
// its own window, never both. showMessage returns at once, whatever the service does.
void TestDesktopNotificationSink::clientShowsWhatNoServiceShows()
{
    QFETCH(QString, service);
    QFETCH(bool, balloonSeen);

    FailingNotifications failing;
    SilentNotifications silent;
    FakeDesktop desktop(*m_bus);
    QObject *published = service == QLatin1String("failing")  ? static_cast<QObject *>(&failing)
                         : service == QLatin1String("silent") ? &silent
                                                              : nullptr;
    if (published != nullptr) {
        QVERIFY(desktop.publish(QStringLiteral("org.freedesktop.Notifications"),
                                QStringLiteral("/org/freedesktop/Notifications"), published,
                                QDBusConnection::ExportAllSlots));
    }
    const QString clientName =
        QStringLiteral("client-") + QString::fromUtf8(QTest::currentDataTag());
    QDBusConnection client = service == QLatin1String("no bus")
                                 ? QDBusConnection(QStringLiteral("not connected"))
                                 : m_bus->connect(clientName);
    QCOMPARE(client.isConnected(), service != QLatin1String("no bus"));
    const QIcon icon = makeAppIcon();
    QSystemTrayIcon trayIcon(icon);
    trayIcon.show();
    // Docked: Qt's balloon points at the icon in the tray.
    QTRY_VERIFY(!trayIcon.geometry().isEmpty());
    int asked = 0;
    DesktopNotificationSink sink(
        &trayIcon, icon,
        [&] {
            ++asked;
            return balloonSeen;
        },
        client);
    QElapsedTimer timer;
    timer.start();
    sink.showMessage(QStringLiteral("Talvik"), QStringLiteral("welcome"), 4000);
    // The service's answer decides where the message goes, and answers arrive through the
    // event loop: a message already shown on return means showMessage waited for the answer.
    // Without a bus there is nothing to wait for, and the client shows it at once.
    if (service != QLatin1String("no bus")) {
        QVERIFY2(sink.ownWindow() == nullptr && shownBalloon() == nullptr,
                 "showMessage waited for the service");
    }
    QVERIFY2(timer.elapsed() < notificationReplyTimeoutMsecs(),
             "showMessage waited for the service's time to run out");

    if (balloonSeen) {
        QTRY_VERIFY_WITH_TIMEOUT(shownBalloon() != nullptr, notificationReplyTimeoutMsecs() + 5000);
        QVERIFY(sink.ownWindow() == nullptr);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(sink.ownWindow() != nullptr && sink.ownWindow()->isVisible(),
                                 notificationReplyTimeoutMsecs() + 5000);
        QCOMPARE(sink.ownWindow()->text(), QStringLiteral("welcome"));
        QCOMPARE(sink.ownWindow()->windowTitle(), QStringLiteral("Talvik"));
        QVERIFY(shownBalloon() == nullptr);
    }
    QCOMPARE(asked, 1);
    if (published == &silent) {
        QCOMPARE(silent.taken, 1);
        // Qt's coarse timers may end up to 5 % early.
        QVERIFY2(timer.elapsed() >= notificationReplyTimeoutMsecs() * 9 / 10,
                 "the client took the message before the call's time was up");
    }
    if (QWidget *balloon = shownBalloon())
        balloon->close();
}

void TestDesktopNotificationSink::notificationServiceGetsTheIcon_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("appIcon");

    QTest::newRow("build tree: image only") << false << QString();
    QTest::newRow("installed: theme name and image") << true << "talvik-client";
}

// Through the desktop's notification service, the sign-in outcome arrives with the printer
// icon: its picture always, its theme name once the icon is installed.
void TestDesktopNotificationSink::notificationServiceGetsTheIcon()
{
    QFETCH(bool, installed);
    QFETCH(QString, appIcon);

    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    if (installed) {
        const QString apps = dataDir.filePath(QStringLiteral("icons/hicolor/scalable/apps"));
        QVERIFY(QDir().mkpath(apps));
        QVERIFY(QFile::copy(QStringLiteral(":/images/printer.svg"),
                            apps + QStringLiteral("/talvik-client.svg")));
    }
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDir.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataDir.filePath(QStringLiteral("home"))));

    RecordingSink notifications;
    FakeDesktop desktop(*m_bus);
    QVERIFY(desktop.publish(QStringLiteral("org.freedesktop.Notifications"),
                            QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                            QDBusConnection::ExportAllSlots));

    QDBusConnection client =
        m_bus->connect(QStringLiteral("client-") + QString::fromUtf8(QTest::currentDataTag()));
    const QIcon icon = makeAppIcon();
    QSystemTrayIcon trayIcon(icon);
    DesktopNotificationSink sink(
        &trayIcon, icon, [] { return false; }, client);
    sink.showMessage(QStringLiteral("Talvik"), QStringLiteral("wrong password"), 4000);
    QTRY_COMPARE(notifications.calls.size(), 1);
    const QImage expected =
        icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_RGBA8888);

    qputenv("XDG_DATA_DIRS", oldDirs);
    qputenv("XDG_DATA_HOME", oldHome);

    const NotifyCall call = notifications.calls.first();
    QCOMPARE(call.appName, QStringLiteral("Talvik"));
    QCOMPARE(call.replacesId, 0u);
    QCOMPARE(call.appIcon, appIcon);
    QCOMPARE(call.summary, QStringLiteral("Talvik"));
    QCOMPARE(call.body, QStringLiteral("wrong password"));
    QVERIFY(call.actions.isEmpty());
    QCOMPARE(call.timeout, 4000);
    const QImage image = imageOf(call.hints.value(QStringLiteral("image-data")));
    QCOMPARE(image.size(), QSize(64, 64));
    QCOMPARE(image, expected);
    QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("talvik-client"));
    // The service showed it: the client shows nothing itself.
    QVERIFY(sink.ownWindow() == nullptr);
}

// The client's own way of showing a message is told in its category, off by default: the
// default output keeps only the line that the service failed.
void TestDesktopNotificationSink::fallbackLoggedInItsCategory()
{
    const QIcon icon = makeAppIcon();
    QSystemTrayIcon trayIcon(icon);
    DesktopNotificationSink sink(
        &trayIcon, icon, [] { return false; }, QDBusConnection(QStringLiteral("not connected")));
    {
        LogCapture log;
        sink.showMessage(QStringLiteral("Talvik"), QStringLiteral("first"), 4000);
        QVERIFY2(!log.anyContains(QStringLiteral("shown")),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
    }
    QLoggingCategory::setFilterRules(QStringLiteral("talvik.notifications.info=true"));
    LogCapture log;
    sink.showMessage(QStringLiteral("Talvik"), QStringLiteral("second"), 4000);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY2(log.anyContains(QStringLiteral("client's own window")),
             qPrintable(log.lines().join(QLatin1Char('\n'))));
    QCOMPARE(sink.ownWindow()->text(), QStringLiteral("second"));
}

QTEST_MAIN(TestDesktopNotificationSink)
#include "tst_desktopnotificationsink.moc"
