// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settingsstore.h"
#include "support/fakeonlinestate.h"
#include "support/flowcontexttesting.h"
#include "support/loopbackhttppeer.h"
#include "ui/flows/exitrequest.h"
#include "ui/flows/startuponline.h"
#include "ui/flows/startupregistration.h"

#include <QAction>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// Ends a loop that would otherwise run on, and says so through the status.
const int runawayStatus = 99;

void startWatchdog(QTimer &watchdog)
{
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(runawayStatus); });
    watchdog.start(20000);
}

} // namespace

class TestExitFlow : public QObject
{
    Q_OBJECT

private slots:
    void nothingRequested();
    void exitDuringTheLoop();
    // Leaves the application's quit state set: keep it last.
    void exitDuringTheStartUpWait();
};

void TestExitFlow::nothingRequested()
{
    ExitRequest exitRequest;
    QVERIFY(!exitRequest.isRequested());
}

void TestExitFlow::exitDuringTheLoop()
{
    ExitRequest exitRequest;
    QAction exitAction;
    QObject::connect(&exitAction, &QAction::triggered, qApp, [&] { exitRequest.request(); });

    QTimer::singleShot(0, &exitAction, &QAction::trigger);
    QTimer watchdog;
    startWatchdog(watchdog);
    QCOMPARE(exitRequest.exec(), 0);
    QVERIFY(exitRequest.isRequested());
}

void TestExitFlow::exitDuringTheStartUpWait()
{
    // A print station that never answers keeps the start-up registration waiting.
    LoopbackHttpPeer station;
    QVERIFY(station.listen());
    station.setHandler("/ipinfo", [](QTcpSocket *, const RecordedRequest &) {});
    SettingsValues values;
    values.targetPrinter = station.baseUrl();
    values.currentUser = QStringLiteral("alice");
    FakeOnlineState online(true);

    ExitRequest exitRequest;
    QAction exitAction;
    QObject::connect(&exitAction, &QAction::triggered, qApp, [&] { exitRequest.request(); });
    // The user chooses exit while the request is out.
    connect(&station, &LoopbackHttpPeer::requestReceived, &exitAction,
            [&exitAction] { QTimer::singleShot(0, &exitAction, &QAction::trigger); });

    StartUpOnline startUpOnline;
    SettingsStore settings{QString(), QString()}; // read from nowhere
    FlowContext context = flowContextOn(values, settings, &online);
    context.startUpOnline = &startUpOnline;
    runStartUpRegistration(context);
    QCOMPARE(station.requests().size(), 1);
    QVERIFY(exitRequest.isRequested());

    // QCoreApplication::exec() would run on here, until the watchdog ends it.
    QTimer watchdog;
    startWatchdog(watchdog);
    QCOMPARE(exitRequest.exec(), 0);
}

QTEST_MAIN(TestExitFlow)
#include "tst_exitflow.moc"
