// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/labels.h"

#include <QtTest>

// Checks the text of the printer and user labels and the host extraction behind the printer one.
// Table-driven slots compare results with the untranslated source words, each `_data` slot feeding
// the test of the same name. The last slot repeats a few cases with a translator installed and
// removes it again, since translators are shared by the whole application.
class TestLabels : public QObject
{
    Q_OBJECT

private slots:
    void splitIp_data();
    void splitIp();
    void printerLabel_data();
    void printerLabel();
    void userLabel_data();
    void userLabel();
    void translated();
};

void TestLabels::splitIp_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host");
    QTest::newRow("host and port") << QStringLiteral("http://abc:8077") << QStringLiteral("abc");
    QTest::newRow("colon in host") << QStringLiteral("https://a:b:9000") << QStringLiteral("a:b");
    QTest::newRow("no host") << QStringLiteral("http://:8077") << QStringLiteral("none");
    QTest::newRow("no colon") << QStringLiteral("abc") << QStringLiteral("none");
    QTest::newRow("one colon") << QStringLiteral("abc:8077") << QStringLiteral("none");
    // The expected host runs from three characters past the first colon to the last colon,
    // whatever those three are: here the first colon is at 1 and the last at 5, leaving only index
    // 4, "h".
    QTest::newRow("slashes unseen") << QStringLiteral("x:yzh:80") << QStringLiteral("h");
    QTest::newRow("empty") << QString() << QStringLiteral("none");
    // The scheme's colon is both first and last here, so nothing lies between them.
    QTest::newRow("no port") << QStringLiteral("http://abc") << QStringLiteral("none");
}

void TestLabels::splitIp()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QCOMPARE(splitIP(url), host);
}

void TestLabels::printerLabel_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("label");
    QTest::newRow("empty") << QString() << QStringLiteral("currentprinter - none");
    QTest::newRow("host") << QStringLiteral("http://abc:8077")
                          << QStringLiteral("currentprinter - abc");
    QTest::newRow("no host") << QStringLiteral("http://:0")
                             << QStringLiteral("currentprinter - none");
}

void TestLabels::printerLabel()
{
    QFETCH(QString, url);
    QFETCH(QString, label);
    QCOMPARE(makeUpPrinterIp(url), label);
}

void TestLabels::userLabel_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("label");
    QTest::newRow("empty") << QString() << QStringLiteral("currentuser - none");
    QTest::newRow("alice") << QStringLiteral("alice") << QStringLiteral("currentuser - alice");
    // The name is not trimmed: one space after the hyphen is the separator's, the next is the
    // name's own.
    QTest::newRow("verbatim") << QStringLiteral(" none ") << QStringLiteral("currentuser -  none ");
}

void TestLabels::userLabel()
{
    QFETCH(QString, user);
    QFETCH(QString, label);
    QCOMPARE(makeUpUsername(user), label);
}

namespace {
class FixedTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // A null string tells Qt that this translator has no entry, so a lookup in another context
        // yields its source text without brackets.
        if (qstrcmp(context, "Main") != 0)
            return QString();
        return QLatin1String("<") + QLatin1String(source) + QLatin1String(">");
    }
    // A QTranslator with no catalogue loaded reports itself empty, but this one answers from code.
    bool isEmpty() const override { return false; }
};
} // namespace

// The labels look their words up in the "Main" context; the separator is never translated.
void TestLabels::translated()
{
    FixedTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QCOMPARE(splitIP(QString()), QStringLiteral("<none>"));
    // Only the fixed word gains brackets; the host is data and stays as it is.
    QCOMPARE(makeUpPrinterIp(QStringLiteral("http://abc:1")),
             QStringLiteral("<currentprinter> - abc"));
    QCOMPARE(makeUpUsername(QString()), QStringLiteral("<currentuser> - <none>"));
    QCoreApplication::removeTranslator(&translator);
}

// The main made here creates the QCoreApplication that installTranslator works on.
QTEST_GUILESS_MAIN(TestLabels)
#include "tst_labels.moc"
