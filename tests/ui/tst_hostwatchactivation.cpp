// SPDX-License-Identifier: GPL-3.0-or-later
// Asking whether a panel shows StatusNotifierItems, and registering the program's own item,
// must leave the desktop as it was: on a bus where a StatusNotifierWatcher could be started on
// demand but does not run, neither starts one; the answer is "no such host" and the item is
// refused.
#include "support/privatebus.h"
#include "support/testtime.h"
#include "ui/tray/statusnotifierhostwatch.h"
#include "ui/tray/statusnotifieritem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class TestHostWatchActivation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsNoWatcher_data();
    void startsNoWatcher();

private:
    QTemporaryDir m_marks;
    std::unique_ptr<PrivateBus> m_bus;
};

// A session bus of the test's own whose only service is an activatable watcher that, when
// started, leaves a mark and ends.
void TestHostWatchActivation::initTestCase()
{
    QVERIFY(m_marks.isValid());
    m_bus.reset(new PrivateBus({{QStringLiteral("org.kde.StatusNotifierWatcher"),
                                 QStringLiteral("/bin/sh -c 'echo started >>%1'")
                                     .arg(m_marks.filePath(QStringLiteral("started")))}}));
    QVERIFY2(m_bus->isValid(), "dbus-daemon did not start");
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
    QDBusConnection bus = m_bus->connect(QStringLiteral("route"));
    QVERIFY(bus.isConnected());
    // The watcher could be started: asking or registering alone must not do it.
    const QDBusReply<QStringList> activatable =
        bus.interface()->call(QStringLiteral("ListActivatableNames"));
    QVERIFY(activatable.isValid());
    QVERIFY(activatable.value().contains(QStringLiteral("org.kde.StatusNotifierWatcher")));

    if (item) {
        QMenu menu;
        StatusNotifierItem own(QIcon(), QStringLiteral("Talvik"), &menu, m_bus->address());
        own.show();
        QTRY_VERIFY_WITH_TIMEOUT(own.isRefused(), TestTime::scaled(10000));
        QVERIFY(!own.isRegistered());
    } else {
        StatusNotifierHostWatch watch(bus);
        QSignalSpy answered(&watch, &StatusNotifierHostWatch::answered);
        QVERIFY(answered.wait(TestTime::scaled(10000)));
        QVERIFY(watch.isKnown());
        QVERIFY(!watch.hostPresent());
    }
    // A round trip after the answer: an activation would have been under way by now.
    QVERIFY(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
    QVERIFY2(!QFile::exists(m_marks.filePath(QStringLiteral("started"))),
             "the watcher was started");
    QVERIFY(!bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")));
}

QTEST_MAIN(TestHostWatchActivation)
#include "tst_hostwatchactivation.moc"
