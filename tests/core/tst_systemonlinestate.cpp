// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/systemonlinestate.h"
#include "support/onlinelink.h"
#include "support/testtime.h"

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
};

void TestSystemOnlineState::initTestCase()
{
    // Poll often instead of every 10 s; read when the first manager starts.
    qputenv("QT_BEARER_POLL_TIMEOUT", "200");
    QVERIFY2(OnlineLink::create(), "needs its own network namespace: run it through ctest");
}

void TestSystemOnlineState::followsTheInterfaces()
{
    SystemOnlineState state;
    QVERIFY(!state.isOnline());
    QSignalSpy spy(&state, &OnlineState::onlineStateChanged);

    QVERIFY(OnlineLink::bringUp());
    QTRY_VERIFY_WITH_TIMEOUT(state.isOnline(), TestTime::scaled(10000));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QVariantList{true}), TestTime::scaled(10000));

    spy.clear();
    QVERIFY(OnlineLink::bringDown());
    QTRY_VERIFY_WITH_TIMEOUT(!state.isOnline(), TestTime::scaled(10000));
    QTRY_VERIFY_WITH_TIMEOUT(spy.contains(QVariantList{false}), TestTime::scaled(10000));
}

QTEST_GUILESS_MAIN(TestSystemOnlineState)
#include "tst_systemonlinestate.moc"
