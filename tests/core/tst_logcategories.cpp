// SPDX-License-Identifier: GPL-3.0-or-later
// The core's lines belong to categories that are on by default and that a logging rule
// silences one at a time, and each prints exactly as an uncategorised line does: Qt's default
// message pattern puts no category name before it.
#include "core/registration.h"
#include "core/replyparsing.h"
#include "core/settingsstore.h"
#include "core/util.h"
#include "support/logcapture.h"
#include "support/loopbackhttppeer.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using LogAction = std::function<void()>;
Q_DECLARE_METATYPE(LogAction)

namespace {
QMutex formattedMutex;
QStringList formattedLines;
QtMessageHandler handlerBefore = nullptr;

// Every line as Qt's message pattern prints it, the way it reaches standard error.
void formattingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&formattedMutex);
        formattedLines.append(qFormatLogMessage(type, context, message));
    }
    if (handlerBefore)
        handlerBefore(type, context, message);
}

int startingWith(const QStringList &lines, const QString &prefix)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}
} // namespace

class TestLogCategories : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void printedAsBefore_data();
    void printedAsBefore();
    void silencedByItsRule_data();
    void silencedByItsRule();

private:
    QTemporaryDir m_dir;
};

void TestLogCategories::init()
{
    QVERIFY(m_dir.isValid());
    QLoggingCategory::setFilterRules(QString());
    QMutexLocker lock(&formattedMutex);
    formattedLines.clear();
}

void TestLogCategories::cleanup()
{
    QLoggingCategory::setFilterRules(QString());
}

// Each row: a category, what makes the core write one of its lines, the start of that line,
// and the start of a line of another category that the same action writes (or nothing).
void TestLogCategories::printedAsBefore_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<LogAction>("action");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("otherLine");

    const LogAction registerAtClosedPort = [] {
        checkCurrentThenSend(QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort()),
                             QStringLiteral("alice"), QString());
    };
    QTest::newRow("registration") << QStringLiteral("talvik.registration") << registerAtClosedPort
                                  << QStringLiteral("send ip info failed.")
                                  << QStringLiteral("send ip info request error: ");
    QTest::newRow("exchange failed")
        << QStringLiteral("talvik.exchange") << registerAtClosedPort
        << QStringLiteral("send ip info request error: ") << QStringLiteral("send ip info failed.");
    QTest::newRow("reply not JSON") << QStringLiteral("talvik.exchange")
                                    << LogAction([] { jsonStrToJsonDocument(QStringLiteral("{")); })
                                    << QStringLiteral("json error: ") << QString();
    const QString unreadable = m_dir.path(); // a directory where the file should be
    QTest::newRow("settings") << QStringLiteral("talvik.settings") << LogAction([unreadable] {
        SettingsStore(unreadable, unreadable + QStringLiteral("/no-such.ini")).read();
    }) << QStringLiteral("settings file cannot be read, starting without its values: ")
                              << QString();
    QTest::newRow("sign-in") << QStringLiteral("talvik.signin") << LogAction([] {
        signInResultFromReply(QStringLiteral(
            "{\"code\":200,\"data\":{\"username\":\"alice\",\"email\":\"a@example.org\"}}"));
    }) << QStringLiteral("code 200, username: ")
                             << QString();
    QTest::newRow("devices") << QStringLiteral("talvik.devices") << LogAction([] {
        directPrintersFromReply(QStringLiteral("{\"code\":500}"));
    }) << QStringLiteral("code is not 200")
                             << QString();
}

void TestLogCategories::printedAsBefore()
{
    QFETCH(LogAction, action);
    QFETCH(QString, line);

    LogCapture log;
    handlerBefore = qInstallMessageHandler(formattingHandler);
    action();
    qInstallMessageHandler(handlerBefore);
    handlerBefore = nullptr;

    QCOMPARE(log.countStartingWith(line), 1);
    QMutexLocker lock(&formattedMutex);
    QCOMPARE(startingWith(formattedLines, line), 1);
}

void TestLogCategories::silencedByItsRule_data()
{
    printedAsBefore_data();
}

void TestLogCategories::silencedByItsRule()
{
    QFETCH(QString, category);
    QFETCH(LogAction, action);
    QFETCH(QString, line);
    QFETCH(QString, otherLine);

    QLoggingCategory::setFilterRules(category + QStringLiteral(".info=false"));
    LogCapture log;
    action();

    QCOMPARE(log.countStartingWith(line), 0);
    if (!otherLine.isEmpty())
        QCOMPARE(log.countStartingWith(otherLine), 1);
}

QTEST_GUILESS_MAIN(TestLogCategories)
#include "tst_logcategories.moc"
