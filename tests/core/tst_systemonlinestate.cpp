// SPDX-License-Identifier: GPL-3.0-or-later
#include "systemonlinestate.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

// Runs in a private network namespace that starts with loopback only, so the test owns every
// interface it sees and can bring one up and down.
class TestSystemOnlineState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void followsTheInterfaces();

private:
    static bool ip(const QString &arguments);
};

bool TestSystemOnlineState::ip(const QString &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ip"), arguments.split(QLatin1Char(' ')));
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

void TestSystemOnlineState::initTestCase()
{
    // Poll often instead of every 10 s; read when the first manager starts.
    qputenv("QT_BEARER_POLL_TIMEOUT", "200");
    QVERIFY2(ip(QStringLiteral("link add v0 type veth peer name v1")),
             "needs its own network namespace: run it through ctest");
}

void TestSystemOnlineState::followsTheInterfaces()
{
    SystemOnlineState state;
    QVERIFY(!state.isOnline());
    QSignalSpy spy(&state, &OnlineState::onlineStateChanged);

    QVERIFY(ip(QStringLiteral("addr add 10.77.0.1/24 dev v0")));
    QVERIFY(ip(QStringLiteral("link set v1 up")));
    QVERIFY(ip(QStringLiteral("link set v0 up")));
    QTRY_VERIFY_WITH_TIMEOUT(state.isOnline(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QVariantList{true}), 10000);

    spy.clear();
    QVERIFY(ip(QStringLiteral("link set v0 down")));
    QTRY_VERIFY_WITH_TIMEOUT(!state.isOnline(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QVariantList{false}), 10000);
}

QTEST_GUILESS_MAIN(TestSystemOnlineState)
#include "tst_systemonlinestate.moc"
