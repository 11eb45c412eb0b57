// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/logcapture.h"
#include "ui/tray/appreceiver.h"

#include <QSystemTrayIcon>
#include <QtTest>

// Checks that each activation reason of a tray icon reaches the log as its number. A data table
// pairs the reasons with the expected lines, and the test emits the signal itself, so no click on
// a real tray is needed.
class TestAppReceiver : public QObject
{
    Q_OBJECT

private slots:
    void logsReason_data();
    void logsReason();
};

void TestAppReceiver::logsReason_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("line");

    // Lines are compared whole, so the two spaces before the number count.
    QTest::newRow("unknown") << int(QSystemTrayIcon::Unknown) << "on Activated, reason:  0";
    QTest::newRow("context") << int(QSystemTrayIcon::Context) << "on Activated, reason:  1";
    QTest::newRow("double click") << int(QSystemTrayIcon::DoubleClick)
                                  << "on Activated, reason:  2";
    QTest::newRow("trigger") << int(QSystemTrayIcon::Trigger) << "on Activated, reason:  3";
    QTest::newRow("middle click") << int(QSystemTrayIcon::MiddleClick)
                                  << "on Activated, reason:  4";
}

void TestAppReceiver::logsReason()
{
    QFETCH(int, reason);
    QFETCH(QString, line);

    QSystemTrayIcon trayIcon;
    AppReceiver receiver;
    QObject::connect(&trayIcon, &QSystemTrayIcon::activated, &receiver, &AppReceiver::onActivated);

    // Capturing starts just before the emit; the slot runs inside it, so the line can be compared
    // without an event loop.
    LogCapture log;
    emit trayIcon.activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(log.lines(), QStringList{line});
}

QTEST_MAIN(TestAppReceiver)
#include "tst_appreceiver.moc"
