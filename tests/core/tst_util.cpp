// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util.h"
#include "support/jsonerrorline.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"

#include <QtTest>

// Pins the exact output of the text helpers: Base64 with three characters replaced, MD5 as hex,
// and JSON parsing and printing. Qt Test runs a slot whose name ends in _data first, then its
// partner once per row, so a QFETCH must name a column added there, with the same type. Most
// expected values are written out literally, so a change of encoding, key order or indentation
// fails a row. The slots share no state and do not depend on their order.
class TestUtil : public QObject
{
    Q_OBJECT

private slots:
    void safeEncodeExamples_data();
    void safeEncodeExamples();
    void safeDecodeRoundTrip_data();
    void safeDecodeRoundTrip();
    void safeDecodeIsLenient();
    void md5Digest_data();
    void md5Digest();
    void parseLogsOnlyWhenNotJson_data();
    void parseLogsOnlyWhenNotJson();
    void codeKeepsItsJsonType();
    void compactForm_data();
    void compactForm();
    void prettyForm();
};

void TestUtil::safeEncodeExamples_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("no padding") << QStringLiteral("abc") << QStringLiteral("YWJj");
    QTest::newRow("two pad") << QStringLiteral("a") << QStringLiteral("YQ**");
    // The bytes 3F 3F 3E split into the six-bit values 15, 51, 60 and 62, which plain Base64
    // writes as Pz8+; the plus then becomes ^. The \? keeps the literal from containing the
    // trigraph for a closing brace.
    QTest::newRow("plus") << QStringLiteral("?\?>") << QStringLiteral("Pz8^");
    // Plain Base64 gives Pz8/Pw== here, so one row covers both / to _ and = to *.
    QTest::newRow("slash and pad") << QStringLiteral("????") << QStringLiteral("Pz8_Pw**");
    // QString compares null and empty as equal, so either result passes.
    QTest::newRow("empty") << QString() << QString();
    // "é" is C3 A9 in UTF-8, not E9.
    QTest::newRow("utf-8 bytes") << QString::fromUtf8("\xc3\xa9") << QStringLiteral("w6k*");
}

void TestUtil::safeEncodeExamples()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(safeEncode(text), encoded);
    // Decodes the expected text, not safeEncode's result, so an error mirrored in both functions
    // cannot cancel out.
    QCOMPARE(safeDecode(encoded), text);
}

void TestUtil::safeDecodeRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("p@ss w0rd!");
    // Plain Base64 of this text is Pz8/Pz4+Pn5+fg==, so slash, plus and padding all occur and must
    // all be replaced.
    QTest::newRow("all three substitutes") << QStringLiteral("??\?\?>>>~~~");
    QTest::newRow("cjk and emoji")
        << QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x96\xa8");
    QTest::newRow("latin") << QString::fromUtf8("P\xc3\xa4ssw\xc3\xb6rd");
}

void TestUtil::safeDecodeRoundTrip()
{
    QFETCH(QString, text);
    const QString encoded = safeEncode(text);
    // The round trip alone would still pass if both functions left a character unreplaced; these
    // three checks catch that.
    QVERIFY(!encoded.contains(QLatin1Char('+')));
    QVERIFY(!encoded.contains(QLatin1Char('/')));
    QVERIFY(!encoded.contains(QLatin1Char('=')));
    QCOMPARE(safeDecode(encoded), text);
}

void TestUtil::safeDecodeIsLenient()
{
    QCOMPARE(safeDecode(QString()), QString());
    // Bytes after a NUL are cut off: "a\0b" encodes as "YQBi".
    QCOMPARE(safeDecode(QStringLiteral("YQBi")), QStringLiteral("a"));
    // Garbage decodes to something without failing.
    safeDecode(QStringLiteral("!!!%%%"));
}

void TestUtil::md5Digest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("abc") << QStringLiteral("abc")
                         << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    // Digest of the UTF-8 bytes C3 A9.
    QTest::newRow("utf-8") << QString::fromUtf8("\xc3\xa9")
                           << QStringLiteral("66ddcd97cfdeabb2f6fb8a999b4bc76f");
}

void TestUtil::md5Digest()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(md5(text), digest);
    // Two lowercase digits for each of the 16 digest bytes, leading zeros included.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(md5(text)).hasMatch());
}

void TestUtil::parseLogsOnlyWhenNotJson_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isObject");
    QTest::addColumn<bool>("isArray");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("empty text") << QString() << false << false
                                << QStringList{jsonErrorLine(QByteArray())};
    QTest::newRow("html") << QStringLiteral("<html></html>") << false << false
                          << QStringList{jsonErrorLine("<html></html>")};
    // A bare value counts as not JSON here: an error is logged and the document is null.
    QTest::newRow("bare number") << QStringLiteral("200") << false << false
                                 << QStringList{jsonErrorLine("200")};
    // The message is matched exactly, including the double space and the inner quotes.
    QTest::newRow("cut off") << QStringLiteral("{\"code\":200,") << false << false
                             << QStringList{QStringLiteral("json error:  \"unterminated object\"")};
    QTest::newRow("array") << QStringLiteral("[1,2]") << false << true << QStringList();
    QTest::newRow("object") << QStringLiteral("{}") << true << false << QStringList();
}

void TestUtil::parseLogsOnlyWhenNotJson()
{
    QFETCH(QString, text);
    QFETCH(bool, isObject);
    QFETCH(bool, isArray);
    QFETCH(QStringList, log);

    LogCapture capture;
    const QJsonDocument document = jsonStrToJsonDocument(text);
    QCOMPARE(document.isObject(), isObject);
    QCOMPARE(document.isArray(), isArray);
    QCOMPARE(document.isNull(), !isObject && !isArray);
    QCOMPARE(capture.lines(), log);

    // Drops the first parse's line, so the count below covers only the next two calls.
    capture.clear();
    // Empty in every row: {} has no keys, and an array or broken text yields no object.
    QCOMPARE(jsonStrToJsonObject(text).isEmpty(), true);
    QCOMPARE(jsonStrToJsonArray(text).isEmpty(), !isArray);
    // Both calls parse the text again and log a failure once each, so one expected line becomes
    // two. The array row expects none: asking valid JSON for the wrong kind gives an empty result
    // silently.
    QCOMPARE(capture.lines().size(), log.size() * 2);
}

void TestUtil::codeKeepsItsJsonType()
{
    const QJsonObject asString = jsonStrToJsonObject(QStringLiteral("{\"code\":\"200\"}"));
    QVERIFY(asString.value(QStringLiteral("code")).isString());
    QCOMPARE(asString.value(QStringLiteral("code")).toString(), QStringLiteral("200"));

    const QJsonObject asNumber = jsonStrToJsonObject(QStringLiteral("{\"code\":200}"));
    QVERIFY(asNumber.value(QStringLiteral("code")).isDouble());
    // toString() does not convert a number, so 200 reads as an empty string; code that accepts
    // both forms has to check the type first.
    QCOMPARE(asNumber.value(QStringLiteral("code")).toString(), QString());
}

void TestUtil::compactForm_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QJsonObject() << QStringLiteral("{}");
    // QJsonObject orders its keys, so direct is printed before username although it is inserted
    // second.
    QTest::newRow("keys sorted")
        << QJsonObject{{QStringLiteral("username"), QStringLiteral("alice")},
                       {QStringLiteral("direct"), QStringLiteral("10.0.0.7")}}
        << QStringLiteral("{\"direct\":\"10.0.0.7\",\"username\":\"alice\"}");
    QTest::newRow("escaped") << QJsonObject{{QStringLiteral("brand"), QStringLiteral("a\"b\\c")}}
                             << QStringLiteral("{\"brand\":\"a\\\"b\\\\c\"}");
    QTest::newRow("non-ascii kept")
        << QJsonObject{{QStringLiteral("deviceName"), QString::fromUtf8("\xe6\x89\x93")}}
        << QString::fromUtf8("{\"deviceName\":\"\xe6\x89\x93\"}");
}

void TestUtil::compactForm()
{
    QFETCH(QJsonObject, object);
    QFETCH(QString, text);
    QCOMPARE(jsonObjectToJsonStr(object), text);
    QCOMPARE(jsonStrToJsonObject(text), object);
}

void TestUtil::prettyForm()
{
    const QJsonObject object{{QStringLiteral("b"), QStringLiteral("2")},
                             {QStringLiteral("a"), QStringLiteral("1")}};
    // Pins four spaces per level and the newline after the closing brace; b is inserted first but
    // printed second.
    QCOMPARE(jsonObjectToJsonStrPretty(object),
             QStringLiteral("{\n    \"a\": \"1\",\n    \"b\": \"2\"\n}\n"));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestUtil)
#include "tst_util.moc"
