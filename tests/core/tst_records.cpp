// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/directprinterinfo.h"
#include "core/ipinfo.h"
#include "core/userinfo.h"

#include <QtTest>

// Pins the exact text that toString() gives for three record types, so labels, field order and
// separators can't change unnoticed. Two of the tests are table driven: Qt Test calls the slot
// ending in _data first, then runs the slot of the same name without that ending once per row.
// Each test builds its own records, so no state passes between them.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void directPrinterInfo_data();
    void directPrinterInfo();
    void ipInfo();
    void userInfoMasksTokens_data();
    void userInfoMasksTokens();
};

void TestRecords::defaults()
{
    QCOMPARE(DirectPrinterInfo().toString(),
             QStringLiteral("DirectPrinterInfo{brand=, deviceName=, ip=}"));
    QCOMPARE(IpInfo().toString(), QStringLiteral("IpInfo{username=, direct=}"));
    // An empty token prints as nothing, not as ***, so the text still tells an unset token from a
    // set one.
    QCOMPARE(UserInfo().toString(),
             QStringLiteral("UserInfo{username=, token=, accessToken=, openId=, email=}"));
}

void TestRecords::directPrinterInfo_data()
{
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain")
        << QStringLiteral("Kyocera") << QStringLiteral("Floor 2") << QStringLiteral("10.0.2.15")
        << QStringLiteral("DirectPrinterInfo{brand=Kyocera, deviceName=Floor 2, ip=10.0.2.15}");
    // Values go in unescaped. A brand of "a,b" prints as "brand=a,b, deviceName=", so the text is
    // meant for reading and can't be split back into fields reliably.
    QTest::newRow("separators kept")
        << QStringLiteral("a,b") << QStringLiteral("}x") << QString()
        << QStringLiteral("DirectPrinterInfo{brand=a,b, deviceName=}x, ip=}");
}

void TestRecords::directPrinterInfo()
{
    QFETCH(QString, brand);
    QFETCH(QString, deviceName);
    QFETCH(QString, ip);
    QFETCH(QString, text);
    DirectPrinterInfo info;
    info.brand = brand;
    info.deviceName = deviceName;
    info.ip = ip;
    QCOMPARE(info.toString(), text);
}

void TestRecords::ipInfo()
{
    IpInfo info;
    info.username = QStringLiteral("alice");
    info.direct = QStringLiteral("10.0.0.7");
    QCOMPARE(info.toString(), QStringLiteral("IpInfo{username=alice, direct=10.0.0.7}"));
}

void TestRecords::userInfoMasksTokens_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("accessToken");
    QTest::newRow("both") << QStringLiteral("tok-SECRET-1") << QStringLiteral("acc-SECRET-2");
    // One character gives the same three asterisks as a long token, so the mask doesn't reveal the
    // length.
    QTest::newRow("one char") << QStringLiteral("S") << QStringLiteral("S");
    // Values that look like the text around them would upset a mask made by searching the finished
    // text for labels.
    QTest::newRow("looks like a label") << QStringLiteral(", email=x") << QStringLiteral("}");
}

void TestRecords::userInfoMasksTokens()
{
    QFETCH(QString, token);
    QFETCH(QString, accessToken);
    UserInfo info;
    info.username = QStringLiteral("alice");
    info.token = token;
    info.accessToken = accessToken;
    info.openId = QStringLiteral("oid");
    info.email = QStringLiteral("a@example.org");
    const QString text = info.toString();
    // The expected text is the same for every row, so any trace of a token fails the comparison.
    QCOMPARE(text, QStringLiteral("UserInfo{username=alice, token=***, accessToken=***, "
                                  "openId=oid, email=a@example.org}"));
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
