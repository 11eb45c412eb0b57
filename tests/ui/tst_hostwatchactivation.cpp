// SPDX-License-Identifier: GPL-3.0-or-later
// Asking whether a panel shows StatusNotifierItems, and registering the program's own item,
// must leave the desktop as it was: on a bus where a StatusNotifierWatcher could be started on
// demand but does not run, neither starts one; the answer is "no such host" and the item is
// refused.
#include "statusnotifierhostwatch.h"
#include "statusnotifieritem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestHostWatchActivation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsNoWatcher_data();
    void startsNoWatcher();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

// A session bus of the test's own whose only service is an activatable watcher that, when
// started, leaves a mark and ends.
void TestHostWatchActivation::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QString services = m_dir.filePath(QStringLiteral("services"));
    QVERIFY(QDir().mkpath(services));
    QVERIFY(writeFile(services + QStringLiteral("/org.kde.StatusNotifierWatcher.service"),
                      "[D-BUS Service]\nName=org.kde.StatusNotifierWatcher\n"
                      "Exec=/bin/sh -c 'echo started >>" +
                          QFile::encodeName(m_dir.filePath(QStringLiteral("started"))) + "'\n"));
    QVERIFY(writeFile(m_dir.filePath(QStringLiteral("bus.conf")),
                      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                      "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                      "busconfig.dtd\">\n<busconfig>\n<type>session</type>\n<listen>unix:dir=" +
                          QFile::encodeName(m_dir.path()) + "</listen>\n<servicedir>" +
                          QFile::encodeName(services) +
                          "</servicedir>\n<policy context=\"default\">"
                          "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                          "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>\n"
                          "</busconfig>\n"));
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + m_dir.filePath(QStringLiteral("bus.conf")),
                    QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    QVERIFY(m_daemon.waitForStarted(5000));
    QVERIFY2(m_daemon.waitForReadyRead(10000), "dbus-daemon did not start");
    m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    QVERIFY(!m_address.isEmpty());
}

void TestHostWatchActivation::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("route"));
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

void TestHostWatchActivation::startsNoWatcher_data()
{
    QTest::addColumn<bool>("item");
    QTest::newRow("the host question") << false;
    QTest::newRow("the item's registration") << true;
}

void TestHostWatchActivation::startsNoWatcher()
{
    QFETCH(bool, item);
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("route"));
    QVERIFY(bus.isConnected());
    // The watcher could be started: asking or registering alone must not do it.
    const QDBusReply<QStringList> activatable =
        bus.interface()->call(QStringLiteral("ListActivatableNames"));
    QVERIFY(activatable.isValid());
    QVERIFY(activatable.value().contains(QStringLiteral("org.kde.StatusNotifierWatcher")));

    if (item) {
        QMenu menu;
        StatusNotifierItem own(QIcon(), QStringLiteral("Talvik"), &menu, bus);
        own.show();
        QTRY_VERIFY_WITH_TIMEOUT(own.isRefused(), 10000);
        QVERIFY(!own.isRegistered());
    } else {
        StatusNotifierHostWatch watch(bus);
        QSignalSpy answered(&watch, &StatusNotifierHostWatch::answered);
        QVERIFY(answered.wait(10000));
        QVERIFY(watch.isKnown());
        QVERIFY(!watch.hostPresent());
    }
    // A round trip after the answer: an activation would have been under way by now.
    QVERIFY(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
    QVERIFY2(!QFile::exists(m_dir.filePath(QStringLiteral("started"))), "the watcher was started");
    QVERIFY(!bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")));
}

QTEST_MAIN(TestHostWatchActivation)
#include "tst_hostwatchactivation.moc"
