// SPDX-License-Identifier: GPL-3.0-or-later
// The read-ahead's wait is a real wait: what comes after it may count on the work being done,
// however long the work takes.
#include "ui/process/fontconfigwarmup.h"

#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

class TestFontConfigWarmUp : public QObject
{
    Q_OBJECT

private slots:
    void waitReturnsAfterTheWork_data();
    void waitReturnsAfterTheWork();
    void fontconfigItself();
};

void TestFontConfigWarmUp::waitReturnsAfterTheWork_data()
{
    QTest::addColumn<bool>("byDestructor");
    QTest::newRow("wait()") << false;
    QTest::newRow("end of scope") << true;
}

void TestFontConfigWarmUp::waitReturnsAfterTheWork()
{
    QFETCH(bool, byDestructor);
    std::atomic<bool> done{false};
    // A slow step: on a loaded machine the real one takes tens of milliseconds.
    auto slowStep = [&done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        done = true;
    };
    {
        FontConfigWarmUp warmUp(slowStep);
        if (!byDestructor) {
            warmUp.wait();
            QVERIFY2(done, "wait() returned before the work ended");
            warmUp.wait(); // at once, the second time
        }
    }
    QVERIFY2(done, "the read-ahead outlived its owner");
}

// The real work: fontconfig ready, and a second wait() returns at once.
void TestFontConfigWarmUp::fontconfigItself()
{
    FontConfigWarmUp warmUp;
    warmUp.wait();
    warmUp.wait();
}

QTEST_GUILESS_MAIN(TestFontConfigWarmUp)
#include "tst_fontconfigwarmup.moc"
