// SPDX-License-Identifier: GPL-3.0-or-later
// The signals a session ends its programs with reach the GUI thread as requests to exit,
// inside whichever loop runs, and the process lives on to save; the dispositions found before
// are back once the handling goes.
#include "support/testtime.h"
#include "ui/flows/exitrequest.h"
#include "ui/process/terminationsignals.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <signal.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t ownHandlerRan = 0;

void ownHandler(int)
{
    ownHandlerRan = 1;
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalIsReceived_data();
    void signalIsReceived();
    void everySignalCounts();
    void previousDispositionComesBack();
    // Leaves the application's quit state set: keep it last.
    void signalEndsNestedLoopsAsExitDoes();
};

void TestTerminationSignals::signalIsReceived_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM, the session manager's") << int(SIGTERM);
    QTest::newRow("SIGHUP, a closing terminal's") << int(SIGHUP);
    QTest::newRow("SIGINT, Ctrl+C") << int(SIGINT);
}

void TestTerminationSignals::signalIsReceived()
{
    QFETCH(int, signalNumber);
    TerminationSignals handling;
    QVERIFY(handling.isActive());
    QSignalSpy received(&handling, &TerminationSignals::received);
    QVERIFY(::kill(::getpid(), signalNumber) == 0);
    // This process is still here to see it, on the GUI thread.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, TestTime::scaled(5000));
    QCOMPARE(received.first().first().toInt(), signalNumber);
}

void TestTerminationSignals::everySignalCounts()
{
    TerminationSignals handling;
    QSignalSpy received(&handling, &TerminationSignals::received);
    QVERIFY(::kill(::getpid(), SIGTERM) == 0);
    QVERIFY(::kill(::getpid(), SIGHUP) == 0);
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, TestTime::scaled(5000));
    QCOMPARE(received.at(0).first().toInt(), int(SIGTERM));
    QCOMPARE(received.at(1).first().toInt(), int(SIGHUP));
}

void TestTerminationSignals::previousDispositionComesBack()
{
    struct sigaction own = {};
    own.sa_handler = ownHandler;
    sigemptyset(&own.sa_mask);
    struct sigaction before = {};
    QVERIFY(::sigaction(SIGTERM, &own, &before) == 0);
    {
        TerminationSignals handling;
        QSignalSpy received(&handling, &TerminationSignals::received);
        QVERIFY(::kill(::getpid(), SIGTERM) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, TestTime::scaled(5000));
        QCOMPARE(int(ownHandlerRan), 0);
    }
    QVERIFY(::kill(::getpid(), SIGTERM) == 0);
    QCOMPARE(int(ownHandlerRan), 1);
    QVERIFY(::sigaction(SIGTERM, &before, nullptr) == 0);
}

void TestTerminationSignals::signalEndsNestedLoopsAsExitDoes()
{
    ExitRequest exitRequest;
    TerminationSignals handling;
    connect(&handling, &TerminationSignals::received, qApp, [&] { exitRequest.request(); });
    // A dialog or an exchange waits in a loop of its own inside the main one when the session
    // ends: both end.
    bool nestedEnded = false;
    QTimer::singleShot(0, [&] {
        QEventLoop nested;
        QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, &nested, [&] { nested.exit(99); });
        watchdog.start(20000);
        nestedEnded = nested.exec() != 99;
    });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(20000);
    QCOMPARE(exitRequest.exec(), 0);
    QVERIFY(nestedEnded);
    QVERIFY(exitRequest.isRequested());
}

QTEST_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
