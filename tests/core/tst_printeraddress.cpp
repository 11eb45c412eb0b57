// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/labels.h"
#include "core/printeraddress.h"

#include <QtTest>

// Checks how a print station's address is split into scheme, host and port, how it is put together
// again, and which addresses are acceptable. The three tests are table-driven, each fed by the
// data function of the same name, and share no state. Parsing accepts any text and leaves the
// verdict to isAcceptable, so its rows give both the fields and the verdict. Composing is checked
// as a round trip through toUrl and fromUrl. The port rule is also tested alone, so that the
// static check and the one on a whole address cannot drift apart.
class TestPrinterAddress : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void compose_data();
    void compose();
    void acceptablePort_data();
    void acceptablePort();
};

void TestPrinterAddress::parse_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // True needs both a host and a port above 5000; the scheme plays no part in these rows.
    QTest::addColumn<bool>("acceptable");

    QTest::newRow("http") << "http://abc:8077"
                          << "http"
                          << "abc" << 8077 << true;
    QTest::newRow("https") << "https://abc:8077"
                           << "https"
                           << "abc" << 8077 << true;
    QTest::newRow("port 4999") << "http://abc:4999"
                               << "http"
                               << "abc" << 4999 << false;
    // The bound itself is refused and 5001 is the first port accepted, so this row and the next
    // catch a comparison that is off by one.
    QTest::newRow("port 5000") << "http://abc:5000"
                               << "http"
                               << "abc" << 5000 << false;
    QTest::newRow("port 5001") << "http://abc:5001"
                               << "http"
                               << "abc" << 5001 << true;
    QTest::newRow("port 0") << "http://abc:0"
                            << "http"
                            << "abc" << 0 << false;
    // The sign is read as part of the number: the port comes back as -8077, not 0, and is then
    // refused by the bound.
    QTest::newRow("negative port") << "http://abc:-8077"
                                   << "http"
                                   << "abc" << -8077 << false;
    QTest::newRow("no port digits") << "http://abc:"
                                    << "http"
                                    << "abc" << 0 << false;
    // One bad character spoils the whole number. The result is 0, not the 80 in front of the
    // letter.
    QTest::newRow("port not a number") << "http://abc:80x77"
                                       << "http"
                                       << "abc" << 0 << false;
    // One more than the largest 32-bit int, 2147483647. It must give 0 and not wrap round to a
    // negative port.
    QTest::newRow("port beyond int") << "http://abc:2147483648"
                                     << "http"
                                     << "abc" << 0 << false;
    // Only the scheme's colon: the text after it is read as the port and there is no host.
    QTest::newRow("no port colon") << "http://abc"
                                   << "http"
                                   << "" << 0 << false;
    // A host is what the rule asks for; the menu's "none" for a missing one is not a host.
    QTest::newRow("no address, port above the bound") << "http://:8077"
                                                      << "http"
                                                      << "" << 8077 << false;
    QTest::newRow("dotted quad") << "http://192.168.1.20:8077"
                                 << "http"
                                 << "192.168.1.20" << 8077 << true;
    // The host is plain text here: 127.1 is not expanded to four parts, nor does the next row lose
    // its leading zeros. The user gets back what was typed.
    QTest::newRow("short IPv4 kept as typed") << "https://127.1:5001"
                                              << "https"
                                              << "127.1" << 5001 << true;
    QTest::newRow("leading zeros kept as typed") << "http://010.000.000.007:8077"
                                                 << "http"
                                                 << "010.000.000.007" << 8077 << true;
    // Blanks are not trimmed, and a host with blanks around it still counts as a host.
    QTest::newRow("spaces kept") << "http:// 10.0.0.7 :8077"
                                 << "http"
                                 << " 10.0.0.7 " << 8077 << true;
    // The port starts after the last colon and the scheme ends at the first, so a colon in between
    // stays in the host.
    QTest::newRow("colons in host") << "https://a:b:9000"
                                    << "https"
                                    << "a:b" << 9000 << true;
    // The scheme ends at the first colon, then two characters are skipped without checking that
    // they are slashes. "x:yzh:80" thus loses "yz" and leaves the host "h".
    QTest::newRow("slashes unseen") << "x:yzh:80"
                                    << "x"
                                    << "h" << 80 << false;
    // Hand-edited files: without a colon the whole text is both scheme and port.
    QTest::newRow("no colon") << "abc"
                              << "abc"
                              << "" << 0 << false;
    // The same text serves twice, as the scheme "8077" and as the port 8077. The port is above the
    // bound, so it is the missing host that makes the address unacceptable.
    QTest::newRow("no colon, digits") << "8077"
                                      << "8077"
                                      << "" << 8077 << false;
    // The one colon is both the first and the last: it ends the scheme and starts the port, which
    // leaves no room for a host.
    QTest::newRow("one colon") << "abc:8077"
                               << "abc"
                               << "" << 8077 << false;
    // Empty text is the one row where the scheme is not taken from the text: it falls back to
    // "http".
    QTest::newRow("empty") << ""
                           << "http"
                           << "" << 0 << false;
}

void TestPrinterAddress::parse()
{
    QFETCH(QString, url);
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, acceptable);

    const PrinterAddress address = PrinterAddress::fromUrl(url);
    QCOMPARE(address.scheme(), scheme);
    QCOMPARE(address.host(), host);
    QCOMPARE(address.port(), port);
    QCOMPARE(address.isAcceptable(), acceptable);
    // host() stays empty when there is none; the word "none" appears in the label alone, so it
    // cannot pass for a real host in isAcceptable.
    QCOMPARE(address.hostLabel(), host.isEmpty() ? QStringLiteral("none") : host);
    // The menu and the free function read the same value.
    QCOMPARE(splitIP(url), address.hostLabel());
}

void TestPrinterAddress::compose_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");

    QTest::newRow("http") << "http"
                          << "abc" << 8077 << "http://abc:8077";
    QTest::newRow("https") << "https"
                           << "10.0.0.7" << 5001 << "https://10.0.0.7:5001";
    // Missing parts are written out as they are, an empty host and port 0, so that the text still
    // has both colons and parses back to the same fields.
    QTest::newRow("empty form") << "http"
                                << "" << 0 << "http://:0";
    QTest::newRow("no address") << "http"
                                << "" << 8077 << "http://:8077";
    // Composing does not apply the port rule: a port that isAcceptable refuses is still written
    // unchanged.
    QTest::newRow("port 5000") << "http"
                               << "abc" << 5000 << "http://abc:5000";
    // Survives the round trip because the colons added around the host are the first and the last
    // in the text, which are the two that parsing looks for.
    QTest::newRow("colons in host") << "https"
                                    << "a:b" << 9000 << "https://a:b:9000";
    QTest::newRow("spaces in host") << "http"
                                    << " abc " << 8077 << "http:// abc :8077";
}

// Whatever the dialog composes reads back as the fields it came from.
void TestPrinterAddress::compose()
{
    QFETCH(QString, scheme);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, url);

    QCOMPARE(PrinterAddress(scheme, host, port).toUrl(), url);
    const PrinterAddress back = PrinterAddress::fromUrl(url);
    QCOMPARE(back.scheme(), scheme);
    QCOMPARE(back.host(), host);
    QCOMPARE(back.port(), port);
    // Composing the parsed address again must give the same text, so repeated loading and saving
    // cannot alter a stored address.
    QCOMPARE(back.toUrl(), url);
}

void TestPrinterAddress::acceptablePort_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("acceptable");

    // Zero and negative ports fall under the same lower bound as 4999 and 5000.
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("4999") << 4999 << false;
    QTest::newRow("5000") << 5000 << false;
    QTest::newRow("5001") << 5001 << true;
    QTest::newRow("8077") << 8077 << true;
}

void TestPrinterAddress::acceptablePort()
{
    QFETCH(int, port);
    QFETCH(bool, acceptable);
    QCOMPARE(PrinterAddress::isAcceptablePort(port), acceptable);
    // The host is filled in so that the port alone decides, and the whole-address check must then
    // agree with the static one.
    QCOMPARE(PrinterAddress(QStringLiteral("http"), QStringLiteral("abc"), port).isAcceptable(),
             acceptable);
}

QTEST_GUILESS_MAIN(TestPrinterAddress)
#include "tst_printeraddress.moc"
