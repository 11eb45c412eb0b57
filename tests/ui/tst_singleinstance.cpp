// SPDX-License-Identifier: GPL-3.0-or-later
// One client per user: a second start gives way to the first, and a lock that cannot be taken
// for any other reason never keeps the client from starting.
#include "support/logcapture.h"
#include "ui/process/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void claim_data();
    void claim();
};

void TestSingleInstance::claim_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<QString>("line"); // the one log line owed, empty for none
    const QString skipped = QStringLiteral("instance lock not available, check skipped:");
    QTest::newRow("free") << QByteArray("free") << true << QString();
    QTest::newRow("left by a client that ended") << QByteArray("stale") << true << QString();
    QTest::newRow("held by a running client")
        << QByteArray("held") << false
        << QStringLiteral("already running for this user: \"talvik-client\"");
    QTest::newRow("path taken by a directory") << QByteArray("directory") << true << skipped;
    QTest::newRow("path is a symbolic link") << QByteArray("symlink") << true << skipped;
}

void TestSingleInstance::claim()
{
    QFETCH(QByteArray, state);
    QFETCH(bool, claimed);
    QFETCH(QString, line);

    QTemporaryDir runtime; // 0700, as Qt wants a runtime directory
    QVERIFY(runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString lock = runtime.filePath(QStringLiteral("talvik-client.lock"));

    int holder = -1;
    if (state == "stale" || state == "held") {
        holder = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(holder >= 0);
        // A lock of another open file, as another process's would be.
        if (state == "held")
            QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
        else
            ::close(holder);
    } else if (state == "directory") {
        QVERIFY(QDir().mkpath(lock));
    } else if (state == "symlink") {
        QVERIFY(QFile::link(runtime.filePath(QStringLiteral("elsewhere")), lock));
    }

    LogCapture log;
    QCOMPARE(claimSingleInstance(QStringLiteral("talvik-client")), claimed);
    if (line.isEmpty()) {
        QCOMPARE(log.lines(), QStringList());
    } else {
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(line), qPrintable(log.lines().first()));
    }
    if (state == "held")
        ::close(holder);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
