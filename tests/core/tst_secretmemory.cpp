// SPDX-License-Identifier: GPL-3.0-or-later
// Overwriting what held a secret, and the digest that leaves nothing of its input behind.
#include "core/md5digest.h"
#include "core/secretmemory.h"

#include <QCryptographicHash>
#include <QtTest>

class TestSecretMemory : public QObject
{
    Q_OBJECT

private slots:
    void wipeReachesEverySharer();
    void wipeCoversTheCapacity();
    void wipeLeavesLiteralsAlone();
    void unsharedCopyIsApart();
    void md5AsQtComputesIt_data();
    void md5AsQtComputesIt();
    void noCoreWhileHeld();
};

// The copies the program passes by value share one buffer: one wipe must reach them all.
void TestSecretMemory::wipeReachesEverySharer()
{
    QString secret = QStringLiteral("Kq7-secret");
    secret.detach();
    const QString sharer = secret;
    QByteArray bytes = secret.toUtf8();
    const QByteArray bytesSharer = bytes;
    wipe(secret);
    wipe(bytes);
    QVERIFY(secret.isEmpty());
    QVERIFY(bytes.isEmpty());
    QCOMPARE(sharer, QString(10, QChar(0)));
    QCOMPARE(bytesSharer, QByteArray(10, '\0'));
}

// What a text held before it shrank lies beyond its length, in its capacity.
void TestSecretMemory::wipeCoversTheCapacity()
{
    QByteArray bytes("a long secret that is cut down");
    bytes.truncate(3);
    const QByteArray sharer = bytes;
    const char *buffer = sharer.constData();
    wipe(bytes);
    for (int i = 0; i < 30; ++i)
        QCOMPARE(buffer[i], '\0');
}

void TestSecretMemory::wipeLeavesLiteralsAlone()
{
    QString literal = QStringLiteral("not on the heap");
    QString empty;
    QByteArray raw = QByteArray::fromRawData("raw", 3);
    wipe(literal);
    wipe(empty);
    wipe(raw);
    QVERIFY(literal.isEmpty() && empty.isEmpty() && raw.isEmpty());
    QCOMPARE(QStringLiteral("not on the heap"), QString::fromLatin1("not on the heap"));
}

void TestSecretMemory::unsharedCopyIsApart()
{
    QString original = QStringLiteral("typed");
    original.detach();
    QString copy = unsharedCopy(original);
    QCOMPARE(copy, original);
    QVERIFY(copy.constData() != original.constData());
    wipe(original);
    QCOMPARE(copy, QStringLiteral("typed"));
}

void TestSecretMemory::md5AsQtComputesIt_data()
{
    QTest::addColumn<QByteArray>("input");
    // Around the block and padding boundaries, and more than one block.
    for (int size : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
        QByteArray input;
        for (int i = 0; i < size; ++i)
            input.append(char((i * 37 + 11) & 0xff));
        QTest::addRow("%d bytes", size) << input;
    }
    QTest::newRow("utf-8") << QByteArray("p\xc3\xa4ssw\xc3\xb6rd");
}

void TestSecretMemory::md5AsQtComputesIt()
{
    QFETCH(QByteArray, input);
    char hex[32];
    md5HexInto(input.constData(), size_t(input.size()), hex);
    QCOMPARE(QByteArray(hex, 32), QCryptographicHash::hash(input, QCryptographicHash::Md5).toHex());
}

void TestSecretMemory::noCoreWhileHeld()
{
    QVERIFY(processDumpable());
    {
        const NoCoreWhileHeld outer;
        QVERIFY(!processDumpable());
        {
            const NoCoreWhileHeld inner;
            QVERIFY(!processDumpable());
        }
        // The inner one found it already off and leaves it so.
        QVERIFY(!processDumpable());
    }
    QVERIFY(processDumpable());
}

QTEST_GUILESS_MAIN(TestSecretMemory)
#include "tst_secretmemory.moc"
