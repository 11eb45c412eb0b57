// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/canneddevices.h"
#include "core/replyparsing.h"
#include "core/util.h"
#include "support/jsonerrorline.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"
#include "support/testdata.h"

#include <QtTest>

// Feeds reply bodies straight to the parsing functions, with no network involved, and checks the
// values they return and, for sign-in and device replies, the lines they log. The functions follow
// opposite rules about the code: registration accepts only the string "200", while sign-in and
// device replies need the number 200. A body that passes one check can therefore fail the other.
// Each table mixes well-formed replies with odd ones, because a malformed reply must end in an
// empty or refusing result.
class TestReplyParsing : public QObject
{
    Q_OBJECT

private slots:
    void resultCode_data();
    void resultCode();
    void registration_data();
    void registration();
    void signInReply_data();
    void signInReply();
    void deviceReply_data();
    void deviceReply();
};

void TestReplyParsing::resultCode_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("code");
    QTest::newRow("code number") << QStringLiteral("{\"code\":200}") << 200;
    QTest::newRow("code written as float") << QStringLiteral("{\"code\":200.0}") << 200;
    // A result of 0 means that no usable code was found. Strings are not converted, even when they
    // hold digits.
    QTest::newRow("code string") << QStringLiteral("{\"code\":\"200\"}") << 0;
    QTest::newRow("state only") << QStringLiteral("{\"state\":200}") << 200;
    QTest::newRow("code wins over state") << QStringLiteral("{\"code\":500,\"state\":200}") << 500;
    // The state is read only when the code key is absent. A code that is present but unusable,
    // even null as in the next row, gives 0 and doesn't fall back to the state of 200.
    QTest::newRow("non-numeric code, state 200")
        << QStringLiteral("{\"code\":\"x\",\"state\":200}") << 0;
    QTest::newRow("null code, state 200") << QStringLiteral("{\"code\":null,\"state\":200}") << 0;
    // Fractions are neither rounded nor cut off: 200.5 gives 0, because 200 would turn a malformed
    // code into success.
    QTest::newRow("fraction") << QStringLiteral("{\"code\":200.5}") << 0;
    // The range has to be checked before the conversion, since casting a double that doesn't fit
    // into an int is undefined behaviour in C++.
    QTest::newRow("huge") << QStringLiteral("{\"code\":1e300}") << 0;
    QTest::newRow("huge negative") << QStringLiteral("{\"code\":-1e300}") << 0;
    // One more than the largest int, 2147483647, so this row and the next fix the upper bound
    // exactly.
    QTest::newRow("just above int") << QStringLiteral("{\"code\":2147483648}") << 0;
    QTest::newRow("int max") << QStringLiteral("{\"code\":2147483647}") << 2147483647;
    // The literal 2147483648 doesn't fit an int, so the smallest int is written as -2147483647 -
    // 1.
    QTest::newRow("int min") << QStringLiteral("{\"code\":-2147483648}") << int(-2147483647 - 1);
    QTest::newRow("boolean") << QStringLiteral("{\"code\":true}") << 0;
    QTest::newRow("object") << QStringLiteral("{\"code\":{\"v\":200}}") << 0;
    QTest::newRow("neither") << QStringLiteral("{\"msg\":\"ok\"}") << 0;
}

void TestReplyParsing::resultCode()
{
    QFETCH(QString, json);
    QFETCH(int, code);
    QCOMPARE(replyResultCode(jsonStrToJsonObject(json)), code);
}

void TestReplyParsing::registration_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("string 200") << QString::fromUtf8(
                                       readTestData(QStringLiteral("replies/register-ok.json")))
                                << true;
    QTest::newRow("number 200") << QString::fromUtf8(readTestData(
                                       QStringLiteral("replies/register-number-code.json")))
                                << false;
    // The string is compared exactly, without trimming, so " 200" is refused.
    QTest::newRow("string 200 with spaces") << QStringLiteral("{\"code\":\" 200\"}") << false;
    // There is no fallback to state here, unlike in replyResultCode().
    QTest::newRow("state string 200") << QStringLiteral("{\"state\":\"200\"}") << false;
    QTest::newRow("no code") << QStringLiteral("{}") << false;
    // The object must be the root of the reply; one inside an array isn't looked for.
    QTest::newRow("array") << QStringLiteral("[{\"code\":\"200\"}]") << false;
    QTest::newRow("html") << QString::fromUtf8(
                                 readTestData(QStringLiteral("replies/redirect.html")))
                          << false;
}

void TestReplyParsing::registration()
{
    QFETCH(QString, body);
    QFETCH(bool, accepted);
    QCOMPARE(registrationAccepted(body), accepted);
}

void TestReplyParsing::signInReply_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("log");
    auto file = [](const char *name) {
        return QString::fromUtf8(readTestData(QStringLiteral("replies/") + QLatin1String(name)));
    };
    // The line with the user and email is logged only for a code of 200; the refused rows below
    // expect an empty log.
    QTest::newRow("ok with email")
        << file("signin-ok.json") << QStringLiteral("alice") << QStringLiteral("login ok")
        << QStringList{
               QStringLiteral("code 200, username:  \"alice\" , email:  \"alice@example.org\"")};
    QTest::newRow("state only") << file("signin-state-only.json") << QStringLiteral("bob")
                                << QStringLiteral("welcome")
                                << QStringList{QStringLiteral(
                                       "code 200, username:  \"bob\" , email:  \"\"")};
    // A refused reply gives no user but still passes on its message, so that the caller can say
    // why.
    QTest::newRow("code 500 beats state 200") << file("signin-code-500-state-200.json") << QString()
                                              << QStringLiteral("server busy") << QStringList();
    // The message reads "login ok" although the sign-in failed. Success has to be judged by the
    // user name, never by the message.
    QTest::newRow("string code") << file("signin-string-code.json") << QString()
                                 << QStringLiteral("login ok") << QStringList();
    QTest::newRow("denied") << file("signin-denied.json") << QString()
                            << QStringLiteral("wrong password") << QStringList();
    // A code of 200 isn't enough for a sign-in: without data the user stays empty, though the line
    // for code 200 is still logged.
    QTest::newRow("no data") << QStringLiteral("{\"code\":200,\"msg\":\"m\"}") << QString()
                             << QStringLiteral("m")
                             << QStringList{
                                    QStringLiteral("code 200, username:  \"\" , email:  \"\"")};
    QTest::newRow("data without username")
        << QStringLiteral("{\"code\":200,\"data\":{\"email\":\"e\"}}") << QString() << QString()
        << QStringList{QStringLiteral("code 200, username:  \"\" , email:  \"e\"")};
    // A message of 7 becomes empty text, not "7".
    QTest::newRow("msg not a string")
        << QStringLiteral("{\"code\":401,\"msg\":7}") << QString() << QString() << QStringList();
    QTest::newRow("non-ascii name")
        << QString::fromUtf8("{\"code\":200,\"data\":{\"username\":\"\xe5\xbc\xa0\xe4\xb8\x89\"}}")
        << QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89") << QString()
        << QStringList{QString::fromUtf8(
               "code 200, username:  \"\xe5\xbc\xa0\xe4\xb8\x89\" , email:  \"\"")};
    // An empty body isn't valid JSON and logs a parse error. The array in the next row is valid
    // JSON, just not an object, so it gives the same empty result with no log line.
    QTest::newRow("empty body") << QString() << QString() << QString()
                                << QStringList{jsonErrorLine(QByteArray())};
    QTest::newRow("array") << QStringLiteral("[]") << QString() << QString() << QStringList();
}

void TestReplyParsing::signInReply()
{
    QFETCH(QString, body);
    QFETCH(QString, user);
    QFETCH(QString, message);
    QFETCH(QStringList, log);
    LogCapture capture;
    const QPair<QString, QString> result = signInResultFromReply(body);
    QCOMPARE(result.first, user);
    QCOMPARE(result.second, message);
    QCOMPARE(capture.lines(), log);
    // Also fails when a row's expected log itself contains the marker, which the comparison above
    // would let through.
    QVERIFY(!capture.anyContains(QStringLiteral("SECRET")));
}

void TestReplyParsing::deviceReply_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("log");
    auto file = [](const char *name) {
        return QString::fromUtf8(readTestData(QStringLiteral("replies/") + QLatin1String(name)));
    };
    using namespace CannedDevices;
    // Records keep the order of the reply, and each one logs its own line after the line for the
    // code.
    QTest::newRow("two in order") << file("devices-two.json") << QStringList{kyocera, ricoh}
                                  << QStringList{QStringLiteral("code 200"), dataLine(kyocera),
                                                 dataLine(ricoh)};
    // Exactly two records and two data lines may come out of this array; nothing is logged about
    // any other element.
    QTest::newRow("mixed elements")
        << file("devices-mixed.json") << QStringList{hp, canon}
        << QStringList{QStringLiteral("code 200"), dataLine(hp), dataLine(canon)};
    QTest::newRow("empty data") << file("devices-empty.json") << QStringList()
                                << QStringList{QStringLiteral("code 200")};
    QTest::newRow("no data") << QStringLiteral("{\"code\":200}") << QStringList()
                             << QStringList{QStringLiteral("code 200")};
    // An object in place of the array counts as no devices. The code line is still logged, so the
    // log looks the same as for missing data.
    QTest::newRow("data not an array") << QStringLiteral("{\"code\":200,\"data\":{\"ip\":\"x\"}}")
                                       << QStringList() << QStringList{QStringLiteral("code 200")};
    QTest::newRow("state only") << file("devices-state-only.json") << QStringList{epson}
                                << QStringList{QStringLiteral("code 200"), dataLine(epson)};
    // The data array holds a device, but it must be ignored because the code is checked first.
    QTest::newRow("code 500 beats state 200")
        << QStringLiteral("{\"code\":500,\"state\":200,\"data\":[{\"ip\":\"x\"}]}") << QStringList()
        << QStringList{QStringLiteral("code is not 200")};
    QTest::newRow("string code") << QStringLiteral("{\"code\":\"200\",\"data\":[{\"ip\":\"x\"}]}")
                                 << QStringList() << QStringList{QStringLiteral("code is not 200")};
    QTest::newRow("fractional code")
        << QStringLiteral("{\"code\":200.5,\"data\":[{\"ip\":\"x\"}]}") << QStringList()
        << QStringList{QStringLiteral("code is not 200")};
    // Two lines are expected: the parse error, then the code line, since text that can't be parsed
    // has no code either.
    QTest::newRow("not json") << QStringLiteral("oops") << QStringList()
                              << QStringList{jsonErrorLine("oops"),
                                             QStringLiteral("code is not 200")};
    // Values of the wrong type leave their fields empty, but the element still counts as a device
    // and yields a blank record. The key deviceName isn't matched either, although toString()
    // prints its label in that spelling.
    QTest::newRow("field types")
        << QStringLiteral("{\"code\":200,\"data\":[{\"brand\":1,\"devicename\":null,\"ip\":[\"a\"],"
                          "\"deviceName\":\"wrong case\"}]}")
        << QStringList{DirectPrinterInfo().toString()}
        << QStringList{QStringLiteral("code 200"), dataLine(DirectPrinterInfo().toString())};
}

void TestReplyParsing::deviceReply()
{
    QFETCH(QString, body);
    QFETCH(QStringList, records);
    QFETCH(QStringList, log);
    LogCapture capture;
    QStringList texts;
    for (DirectPrinterInfo info : directPrintersFromReply(body))
        texts.append(info.toString());
    // Comparing texts checks all the printed fields at once and shows them readably when a row
    // fails.
    QCOMPARE(texts, records);
    QCOMPARE(capture.lines(), log);
}

QTEST_GUILESS_MAIN(TestReplyParsing)
#include "tst_replyparsing.moc"
