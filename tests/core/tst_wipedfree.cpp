// SPDX-License-Identifier: GPL-3.0-or-later
// The client's own free() and realloc(), linked into this test as into the client: a freed
// block comes back overwritten, and realloc keeps what the block held, whichever way it goes.
#include <QTest>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

namespace {
// Every byte from `from` on, read so that the compiler cannot assume anything of them.
bool allZeroFrom(const void *block, size_t size, size_t from)
{
    const volatile unsigned char *bytes = static_cast<const volatile unsigned char *>(block);
    for (size_t i = from; i < size; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

void fillPattern(void *block, size_t size)
{
    unsigned char *bytes = static_cast<unsigned char *>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(0x5a ^ (i * 31));
}

bool hasPattern(const void *block, size_t size)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(block);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != static_cast<unsigned char>(0x5a ^ (i * 31)))
            return false;
    }
    return true;
}

constexpr size_t mib = 1024 * 1024;
} // namespace

class TestWipedFree : public QObject
{
    Q_OBJECT

private slots:
    void freedBlockComesBackOverwritten_data();
    void freedBlockComesBackOverwritten();
    void reallocKeepsContents_data();
    void reallocKeepsContents();
    void reallocEdges();
};

void TestWipedFree::freedBlockComesBackOverwritten_data()
{
    QTest::addColumn<size_t>("size");
    // The per-thread cache, the small bins, and a block beside the top of the heap.
    QTest::newRow("24 bytes") << size_t(24);
    QTest::newRow("200 bytes, a request body") << size_t(200);
    QTest::newRow("1000 bytes") << size_t(1000);
    QTest::newRow("16 KiB, a socket's write buffer") << size_t(16384);
}

void TestWipedFree::freedBlockComesBackOverwritten()
{
    QFETCH(size_t, size);
    void *first = malloc(size);
    QVERIFY(first != nullptr);
    fillPattern(first, size);
    free(first);
    // glibc hands the block just freed back to the next request of its size.
    void *second = malloc(size);
    QVERIFY(second != nullptr);
    if (second != first) {
        free(second);
        QSKIP("the allocator did not hand the same block back");
    }
    // The allocator keeps its own links in the first 16 bytes of a free block.
    const bool overwritten = allZeroFrom(second, size, 16);
    free(second);
    QVERIFY2(overwritten, "the freed block still held what was written to it");
}

void TestWipedFree::reallocKeepsContents_data()
{
    QTest::addColumn<size_t>("from");
    QTest::addColumn<size_t>("to");
    QTest::newRow("growing a small block") << size_t(16) << size_t(4096);
    QTest::newRow("growing within the heap") << size_t(100 * 1024) << size_t(3 * mib);
    QTest::newRow("shrinking by less than half") << size_t(4096) << size_t(3000);
    QTest::newRow("shrinking by more than half") << size_t(4096) << size_t(100);
    QTest::newRow("the same size") << size_t(100) << size_t(100);
    QTest::newRow("growing a mapping of its own") << size_t(40 * mib) << size_t(48 * mib);
    QTest::newRow("shrinking a mapping of its own") << size_t(40 * mib) << size_t(64);
    QTest::newRow("growing into a mapping of its own") << size_t(mib) << size_t(40 * mib);
}

void TestWipedFree::reallocKeepsContents()
{
    QFETCH(size_t, from);
    QFETCH(size_t, to);
    void *block = malloc(from);
    QVERIFY(block != nullptr);
    fillPattern(block, from);
    void *moved = realloc(block, to);
    QVERIFY(moved != nullptr);
    QVERIFY(malloc_usable_size(moved) >= to);
    const bool kept = hasPattern(moved, from < to ? from : to);
    // The whole new size is the caller's to write.
    memset(moved, 0x11, to);
    free(moved);
    QVERIFY2(kept, "realloc lost what the block held");
}

void TestWipedFree::reallocEdges()
{
    // No block: realloc allocates one.
    void *block = realloc(nullptr, 64);
    QVERIFY(block != nullptr);
    QVERIFY(malloc_usable_size(block) >= 64);
    // Size 0: realloc frees the block, as glibc's does.
    QCOMPARE(realloc(block, 0), static_cast<void *>(nullptr));
    // A size nobody can have: no block, and the old one stays valid and whole.
    void *kept = malloc(32);
    QVERIFY(kept != nullptr);
    fillPattern(kept, 32);
    QCOMPARE(realloc(kept, size_t(-1) / 2), static_cast<void *>(nullptr));
    QVERIFY(hasPattern(kept, 32));
    free(kept);
    // free(nullptr) does nothing.
    free(nullptr);
}

QTEST_GUILESS_MAIN(TestWipedFree)
#include "tst_wipedfree.moc"
