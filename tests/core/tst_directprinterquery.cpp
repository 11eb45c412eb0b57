// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/canneddevices.h"
#include "core/directprinterquery.h"
#include "support/jsonerrorline.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"

#include <QtTest>

// Runs in a private network namespace: the query goes to port 8090 of the server's host.
class TestDirectPrinterQuery : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the other slots; init() runs again before each test function and each data
    // row. A slot ending in _data fills the table for the function it is named after.
    void initTestCase();
    void init();
    void requestOnTheWire();
    void replies_data();
    void replies();
    void errors_data();
    void errors();
    void serverUrlNotTrimmed();

private:
    // Both peers are children of the test object and serve all its tests. m_quota listens where
    // the query is meant to arrive, m_web where a URL without a port leads.
    LoopbackHttpPeer *m_quota = nullptr;
    LoopbackHttpPeer *m_web = nullptr;
};

namespace {
const QString SERVER = QStringLiteral("http://127.0.0.1");
const QByteArray PATH = "/quota/findDeviceInfo";

// The list is taken by value so that the loop can bind non-const references for toString() without
// touching the caller's list.
QStringList texts(QList<DirectPrinterInfo> printers)
{
    QStringList result;
    for (DirectPrinterInfo &info : printers)
        result.append(info.toString());
    return result;
}
} // namespace

// The ports are fixed because the query itself adds ":8090" to the server's address, and plain
// http means port 80. When one cannot be bound, the failed check here keeps QTest from running the
// tests at all.
void TestDirectPrinterQuery::initTestCase()
{
    m_quota = new LoopbackHttpPeer(this);
    m_web = new LoopbackHttpPeer(this);
    QVERIFY2(m_quota->listen(8090),
             "needs port 8090: run it through ctest, in a network namespace");
    QVERIFY2(m_web->listen(80), "needs port 80: run it through ctest, in a network namespace");
}

// The peers outlive a single test, so without this the request counts would include those of
// earlier tests and rows.
void TestDirectPrinterQuery::init()
{
    m_quota->clearRequests();
    m_web->clearRequests();
}

void TestDirectPrinterQuery::requestOnTheWire()
{
    // The response is registered under the path alone, while the recorded target below carries the
    // query string too.
    m_quota->setResponse(PATH,
                         CannedResponse::jsonFile(QStringLiteral("replies/devices-two.json")));
    loadDirectPrinter(SERVER);
    QCOMPARE(m_quota->requests().size(), 1);
    const RecordedRequest request = m_quota->requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.target, QByteArray("/quota/findDeviceInfo?isRoam=0"));
    QCOMPARE(request.header("Host"), QByteArray("127.0.0.1:8090"));
    // A GET has no body to describe, and the query sends no session or credentials along.
    QVERIFY(!request.hasHeader("Content-Type"));
    QVERIFY(!request.hasHeader("Cookie"));
    QVERIFY(!request.hasHeader("Authorization"));
    QCOMPARE(request.body, QByteArray());
}

void TestDirectPrinterQuery::replies_data()
{
    // "records" holds the toString() texts of the devices returned, "log" the lines written
    // meanwhile, both in order.
    QTest::addColumn<QString>("replyFile");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("log");
    using namespace CannedDevices;
    QTest::newRow("two") << QStringLiteral("replies/devices-two.json")
                         << QStringList{kyocera, ricoh}
                         << QStringList{QStringLiteral("code 200"), dataLine(kyocera),
                                        dataLine(ricoh)};
    QTest::newRow("mixed") << QStringLiteral("replies/devices-mixed.json") << QStringList{hp, canon}
                           << QStringList{QStringLiteral("code 200"), dataLine(hp),
                                          dataLine(canon)};
    // An empty device list is still a success: the code line is logged and no data line follows.
    QTest::newRow("empty") << QStringLiteral("replies/devices-empty.json") << QStringList()
                           << QStringList{QStringLiteral("code 200")};
    QTest::newRow("state only") << QStringLiteral("replies/devices-state-only.json")
                                << QStringList{epson}
                                << QStringList{QStringLiteral("code 200"), dataLine(epson)};
    // A reply that fails the code check gives no devices, and its one log line replaces "code
    // 200".
    QTest::newRow("string code") << QStringLiteral("replies/register-ok.json") << QStringList()
                                 << QStringList{QStringLiteral("code is not 200")};
    // A body that is not JSON leaves two lines: the parser's complaint, then the failed code
    // check.
    QTest::newRow("html") << QStringLiteral("replies/redirect.html") << QStringList()
                          << QStringList{
                                 jsonErrorLineOfFile(QStringLiteral("replies/redirect.html")),
                                 QStringLiteral("code is not 200")};
}

void TestDirectPrinterQuery::replies()
{
    QFETCH(QString, replyFile);
    QFETCH(QStringList, records);
    QFETCH(QStringList, log);
    m_quota->setResponse(PATH, CannedResponse::jsonFile(replyFile));
    // Set up before the query runs. The whole list is compared, so an extra, missing or misplaced
    // line fails the row.
    LogCapture capture;
    QCOMPARE(texts(loadDirectPrinter(SERVER)), records);
    QCOMPARE(capture.lines(), log);
}

void TestDirectPrinterQuery::errors_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");
    // Status 0 marks a row that needs no reply set up: without a scheme the request never reaches
    // a peer.
    QTest::newRow("empty server url")
        << QString() << 0 << QStringLiteral("request error:  \"Protocol \\\"\\\" is unknown\"");
    // The expected line quotes the error as QDebug prints a QString, with inner quotes escaped by
    // a backslash.
    QTest::newRow("404") << SERVER << 404
                         << QStringLiteral("request error:  \"Error transferring "
                                           "http://127.0.0.1:8090/quota/findDeviceInfo?isRoam=0"
                                           " - server replied: Not Found\"");
    QTest::newRow("500") << SERVER << 500
                         << QStringLiteral("request error:  \"Error transferring "
                                           "http://127.0.0.1:8090/quota/findDeviceInfo?isRoam=0"
                                           " - server replied: Internal Server Error\"");
}

void TestDirectPrinterQuery::errors()
{
    QFETCH(QString, server);
    QFETCH(int, status);
    QFETCH(QString, line);
    // The body lists devices: an error status must keep it unread.
    if (status)
        m_quota->setResponse(
            PATH, CannedResponse::jsonFile(QStringLiteral("replies/devices-two.json"), status));
    LogCapture capture;
    QCOMPARE(loadDirectPrinter(server).size(), 0);
    QCOMPARE(capture.lines(), QStringList{line});
}

// A trailing slash puts ":8090" into the path, so the query reaches port 80 instead.
void TestDirectPrinterQuery::serverUrlNotTrimmed()
{
    // A default response, because the path that arrives here is not PATH but "/:8090" followed by
    // PATH.
    m_web->setDefaultResponse(CannedResponse::jsonFile(QStringLiteral("replies/devices-two.json")));
    // Two devices come back, so the slash changes where the query goes, not whether it succeeds.
    QCOMPARE(loadDirectPrinter(SERVER + QLatin1Char('/')).size(), 2);
    QCOMPARE(m_quota->requests().size(), 0);
    QCOMPARE(m_web->requests().size(), 1);
    QCOMPARE(m_web->requests().first().target, QByteArray("/:8090/quota/findDeviceInfo?isRoam=0"));
}

// Makes a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestDirectPrinterQuery)
#include "tst_directprinterquery.moc"
