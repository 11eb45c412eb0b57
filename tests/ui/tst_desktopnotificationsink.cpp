// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/logcapture.h"
#include "support/privatebus.h"
#include "support/testtime.h"
#include "ui/notifications/desktopnotificationsink.h"
#include "ui/notifications/notificationroute.h"
#include "ui/notifications/notificationtext.h"
#include "ui/notifications/notificationwindow.h"
#include "ui/windows/appicon.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLoggingCategory>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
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

// A notification service that answers each Notify as its script says: "fail" at once with an
// error, "late" with its id only a second after the client's time for an answer is up, as a
// slow one does. It records what it is asked to close.
class ScriptedNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList script;
    int taken = 0;
    int answeredLate = 0;
    QList<uint> closed;

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &,
                const QStringList &, const QVariantMap &, int)
    {
        const uint id = uint(100 + ++taken);
        if (script.value(taken - 1) == QLatin1String("fail")) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("broken"));
            return 0;
        }
        setDelayedReply(true);
        const QDBusMessage reply = message().createReply(QVariant::fromValue(id));
        const QDBusConnection bus = connection();
        QTimer::singleShot(notificationReplyTimeoutMsecs() + 1000, this, [this, bus, reply] {
            bus.send(reply);
            ++answeredLate;
        });
        return 0;
    }
    void CloseNotification(uint id) { closed << id; }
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

// The longest time the event loop went without running a timer due every 5 ms, while it runs.
class LoopStallMeter : public QObject
{
public:
    LoopStallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this,
                         [this] { m_longest = qMax(m_longest, m_sinceLast.restart()); });
        m_sinceLast.start();
        m_timer.start();
    }
    qint64 longestMsecs()
    {
        m_longest = qMax(m_longest, m_sinceLast.elapsed());
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

// The longest text among a window's labels.
static QString longestLabelText(const QWidget *window)
{
    QString longest;
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().size() > longest.size())
            longest = label->text();
    }
    return longest;
}

// The message the client shows itself now, in its window or in Qt's balloon; empty when none.
static QString shownByClient(const DesktopNotificationSink &sink)
{
    if (sink.ownWindow() != nullptr && sink.ownWindow()->isVisible())
        return sink.ownWindow()->text();
    if (const QWidget *balloon = shownBalloon()) {
        for (const QLabel *label : balloon->findChildren<QLabel *>()) {
            if (label->text().startsWith(QLatin1String("message")))
                return label->text();
        }
    }
    return QString();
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
    void messagesShownInTurnForTheirWholeTime_data();
    void messagesShownInTurnForTheirWholeTime();
    void lateAnswerShowsNothingTwice_data();
    void lateAnswerShowsNothingTwice();
    void hugeMessageShownBoundedWithoutStall_data();
    void hugeMessageShownBoundedWithoutStall();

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
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), TestTime::scaled(10000));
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
    QTRY_VERIFY_WITH_TIMEOUT(!trayIcon.geometry().isEmpty(), TestTime::scaled(5000));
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
        QTRY_VERIFY_WITH_TIMEOUT(shownBalloon() != nullptr,
                                 notificationReplyTimeoutMsecs() + TestTime::scaled(5000));
        QVERIFY(sink.ownWindow() == nullptr);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(sink.ownWindow() != nullptr && sink.ownWindow()->isVisible(),
                                 notificationReplyTimeoutMsecs() + TestTime::scaled(5000));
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
    QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 1, TestTime::scaled(5000));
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
        sink.showMessage(QStringLiteral("Talvik"), QStringLiteral("first"), 200);
        QVERIFY2(!log.anyContains(QStringLiteral("shown")),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
    }
    // Its turn over, the next message has the window.
    QTRY_VERIFY_WITH_TIMEOUT(!sink.ownWindow()->isVisible(), TestTime::scaled(5000));
    QLoggingCategory::setFilterRules(QStringLiteral("talvik.notifications.info=true"));
    LogCapture log;
    sink.showMessage(QStringLiteral("Talvik"), QStringLiteral("second"), 4000);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY2(log.anyContains(QStringLiteral("client's own window")),
             qPrintable(log.lines().join(QLatin1Char('\n'))));
    QCOMPARE(sink.ownWindow()->text(), QStringLiteral("second"));
}

void TestDesktopNotificationSink::messagesShownInTurnForTheirWholeTime_data()
{
    QTest::addColumn<bool>("balloonSeen");
    QTest::newRow("own window") << false;
    QTest::newRow("balloon") << true;
}

// A sign-in's outcome and the notice that its save failed, given one right after the other:
// each is seen for its whole time, in the order given, in the balloon and in the own window.
void TestDesktopNotificationSink::messagesShownInTurnForTheirWholeTime()
{
    QFETCH(bool, balloonSeen);

    const QIcon icon = makeAppIcon();
    QSystemTrayIcon trayIcon(icon);
    trayIcon.show();
    QTRY_VERIFY_WITH_TIMEOUT(!trayIcon.geometry().isEmpty(), TestTime::scaled(5000));
    DesktopNotificationSink sink(
        &trayIcon, icon, [balloonSeen] { return balloonSeen; },
        QDBusConnection(QStringLiteral("not connected")));

    const int msecs = 1500;
    const QStringList messages{QStringLiteral("message one"), QStringLiteral("message two"),
                               QStringLiteral("message three")};
    for (const QString &message : messages)
        sink.showMessage(QStringLiteral("Talvik"), message, msecs);

    // What is shown, in turn, and for how long.
    QStringList seen;
    QList<qint64> lasted;
    QElapsedTimer clock;
    clock.start();
    qint64 since = 0;
    QString now = shownByClient(sink);
    while (clock.elapsed() < messages.size() * msecs + 5000) {
        QTest::qWait(10);
        const QString shown = shownByClient(sink);
        if (shown == now)
            continue;
        if (!now.isEmpty()) {
            seen << now;
            lasted << clock.elapsed() - since;
        }
        now = shown;
        since = clock.elapsed();
        if (now.isEmpty() && seen.size() == messages.size())
            break;
    }
    QCOMPARE(seen, messages);
    for (int i = 0; i < lasted.size(); ++i) {
        // Qt's coarse timers may end up to 5 % early.
        QVERIFY2(lasted.at(i) >= msecs * 9 / 10,
                 qPrintable(seen.at(i) + QStringLiteral(": ") + QString::number(lasted.at(i))));
    }
    if (QWidget *balloon = shownBalloon())
        balloon->close();
}

void TestDesktopNotificationSink::lateAnswerShowsNothingTwice_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("seenFromClient");
    QTest::addColumn<QList<uint>>("closed");

    // The client shows it at 5 s; the service's copy from 6 s on is closed again.
    QTest::newRow("answers while the client shows it")
        << QStringList{QStringLiteral("late")} << QStringList{QStringLiteral("message one")}
        << QList<uint>{101};
    // The first one fails and the client shows it; the second, taken by the client at 5 s,
    // waits behind it: shown by the service at 6 s, the client never shows it.
    QTest::newRow("answers while the client's message waits its turn")
        << QStringList{QStringLiteral("fail"), QStringLiteral("late")}
        << QStringList{QStringLiteral("message one")} << QList<uint>();
}

// A service that answers only after the client's time for an answer is up, and shows the
// message then: the message is shown once, by the client or by the service.
void TestDesktopNotificationSink::lateAnswerShowsNothingTwice()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, seenFromClient);
    QFETCH(QList<uint>, closed);

    ScriptedNotifications notifications;
    notifications.script = script;
    FakeDesktop desktop(*m_bus);
    QVERIFY(desktop.publish(QStringLiteral("org.freedesktop.Notifications"),
                            QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                            QDBusConnection::ExportAllSlots));
    const QIcon icon = makeAppIcon();
    QSystemTrayIcon trayIcon(icon);
    DesktopNotificationSink sink(
        &trayIcon, icon, [] { return false; },
        m_bus->connect(QStringLiteral("client-") + QString::fromUtf8(QTest::currentDataTag())));

    // Long enough to be still shown when the last late answer comes.
    const int msecs = notificationReplyTimeoutMsecs() + 3000;
    const QStringList messages =
        QStringList{QStringLiteral("message one"), QStringLiteral("message two")}.mid(
            0, script.size());
    for (const QString &message : messages)
        sink.showMessage(QStringLiteral("Talvik"), message, msecs);

    QStringList seen;
    QString now;
    QElapsedTimer clock;
    clock.start();
    // Every message shown and gone, and a while more.
    while (clock.elapsed() < messages.size() * msecs + 2000) {
        QTest::qWait(20);
        const QString shown = shownByClient(sink);
        if (shown != now && !shown.isEmpty())
            seen << shown;
        now = shown;
        if (notifications.answeredLate > 0 && now.isEmpty() && seen.size() >= 1 &&
            clock.elapsed() > msecs + 1000)
            break;
    }
    QCOMPARE(notifications.taken, script.size());
    QCOMPARE(notifications.answeredLate, 1);
    QCOMPARE(seen, seenFromClient);
    QCOMPARE(notifications.closed, closed);
}

void TestDesktopNotificationSink::hugeMessageShownBoundedWithoutStall_data()
{
    QTest::addColumn<QString>("route"); // service, balloon or own window
    QTest::addColumn<QString>("pattern");

    for (const char *route : {"service", "balloon", "own window"}) {
        for (const char *pattern : {"one word", "words", "lines"}) {
            QTest::addRow("%s, %s", route, pattern)
                << QString::fromLatin1(route) << QString::fromLatin1(pattern);
        }
    }
}

// A sign-in refusal whose message is 16 MiB: the tray's loop goes on (it stalls for much less
// than the second that laying out, sending or drawing the whole text takes), and what is shown
// is a few lines, whoever shows it.
void TestDesktopNotificationSink::hugeMessageShownBoundedWithoutStall()
{
    QFETCH(QString, route);
    QFETCH(QString, pattern);

    const int size = 16 * 1024 * 1024;
    const QString piece = pattern == QLatin1String("one word") ? QStringLiteral("x")
                          : pattern == QLatin1String("words")  ? QStringLiteral("refused ")
                                                               : QStringLiteral("line\n");
    QString huge;
    huge.reserve(size);
    while (huge.size() + piece.size() <= size)
        huge += piece;

    RecordingSink notifications;
    FakeDesktop desktop(*m_bus);
    const bool service = route == QLatin1String("service");
    if (service) {
        QVERIFY(desktop.publish(QStringLiteral("org.freedesktop.Notifications"),
                                QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                QDBusConnection::ExportAllSlots));
    }
    QDBusConnection client =
        service
            ? m_bus->connect(QStringLiteral("client-") + QString::fromUtf8(QTest::currentDataTag()))
            : QDBusConnection(QStringLiteral("not connected"));
    const QIcon icon = makeAppIcon();
    QSystemTrayIcon trayIcon(icon);
    trayIcon.show();
    QTRY_VERIFY_WITH_TIMEOUT(!trayIcon.geometry().isEmpty(), TestTime::scaled(5000));
    const bool balloon = route == QLatin1String("balloon");
    DesktopNotificationSink sink(
        &trayIcon, icon, [balloon] { return balloon; }, client);

    // What any first message costs (a window made, fonts loaded) is paid before.
    sink.showMessage(QStringLiteral("Talvik"), QStringLiteral("first"), 200);
    if (service) {
        QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 1, TestTime::scaled(5000));
    } else if (balloon) {
        QTRY_VERIFY_WITH_TIMEOUT(shownBalloon() != nullptr, TestTime::scaled(5000));
        QTRY_VERIFY_WITH_TIMEOUT(shownBalloon() == nullptr, TestTime::scaled(5000));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(sink.ownWindow() != nullptr && sink.ownWindow()->isVisible(),
                                 TestTime::scaled(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!sink.ownWindow()->isVisible(), TestTime::scaled(5000));
    }

    LoopStallMeter meter;
    QTimer::singleShot(0, [&] { sink.showMessage(QStringLiteral("Talvik"), huge, 4000); });
    QWidget *shownIn = nullptr;
    if (service) {
        QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 2, TestTime::scaled(60000));
    } else if (balloon) {
        QTRY_VERIFY_WITH_TIMEOUT((shownIn = shownBalloon()) != nullptr, TestTime::scaled(60000));
    } else {
        shownIn = sink.ownWindow();
        QTRY_VERIFY_WITH_TIMEOUT(shownIn->isVisible(), TestTime::scaled(60000));
        QVERIFY(QTest::qWaitForWindowExposed(shownIn, TestTime::scaled(5000)));
    }
    // Drawn as well.
    QTest::qWait(200);
    const qint64 longest = meter.longestMsecs();
    qInfo("longest stall of the event loop: %lld ms", longest);
    // The bound leaves room for a loaded machine under the sanitizers; laying out, sending or
    // drawing the whole message takes seconds.
    QVERIFY2(longest < 500, qPrintable(QString::number(longest)));

    const int mostShown = notificationTextWidth() * notificationTextLines() + 1;
    if (service) {
        const QString body = notifications.calls.last().body;
        QVERIFY2(body.size() <= mostShown, qPrintable(QString::number(body.size())));
        QVERIFY(body.endsWith(QChar(0x2026)));
        QVERIFY(huge.startsWith(body.chopped(1)));
    } else {
        const QString shown = longestLabelText(shownIn);
        QVERIFY2(shown.size() <= mostShown, qPrintable(QString::number(shown.size())));
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown.right(40)));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(shownIn->height() <= available.height() / 2,
                 qPrintable(QString::number(shownIn->height())));
        QVERIFY(shownIn->width() <= available.width());
    }
    if (!service && !balloon) {
        NotificationWindow *window = sink.ownWindow();
        QVERIFY(window->text().count(QLatin1Char('\n')) < notificationTextLines());
        QVERIFY(window->accessibleDescription().size() <= mostShown);
    }
    if (QWidget *shown = shownBalloon())
        shown->close();
}

QTEST_MAIN(TestDesktopNotificationSink)
#include "tst_desktopnotificationsink.moc"
