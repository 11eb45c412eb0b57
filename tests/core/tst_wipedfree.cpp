// SPDX-License-Identifier: GPL-3.0-or-later
// The client's own free() and realloc(), linked into this test as into the client: a freed
// block comes back overwritten, and realloc keeps what the block held, whichever way it goes.
// Reading a block after free() or realloc(), and glibc's size word before it, is what this test
// is for: GCC's warnings about both are off here, before any header whose inlined code does it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Warray-bounds"
#if __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#endif
#include "core/md5digest.h"

#include <QTest>
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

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
constexpr size_t kib = 1024;

// glibc's flag, in the size word before a block, for a block with a mapping of its own.
bool isOwnMapping(const void *block)
{
    return (static_cast<const size_t *>(block)[-1] & 0x2) != 0;
}

size_t chunkSize(const void *block)
{
    return static_cast<const size_t *>(block)[-1] & ~size_t(0x7);
}

// Whether a freed heap block still holds anything, leaving out the words glibc writes into a
// free block: its links at the start, and the next chunk's header at the end. The block stays
// in the heap, so reading it is safe here.
bool freedBlockHoldsAnything(const void *block, size_t usable)
{
    const volatile unsigned char *bytes = static_cast<const volatile unsigned char *>(block);
    for (size_t i = 32; i + 16 < usable; ++i) {
        if (bytes[i] != 0)
            return true;
    }
    return false;
}

// Every block from the heap, none of it given back to the kernel: what the allocator does
// when it may map no more blocks (glibc.malloc.mmap_max=0), and what makes freed blocks
// readable afterwards.
class HeapOnly
{
public:
    HeapOnly()
    {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, int(1024 * mib));
    }
    ~HeapOnly()
    {
        if (mappingsAllowed())
            mallopt(M_MMAP_MAX, 65536);
        mallopt(M_TRIM_THRESHOLD, int(128 * kib));
    }

    // Whether the process was started with glibc allowed to map blocks of their own.
    static bool mappingsAllowed()
    {
        return !qgetenv("GLIBC_TUNABLES").contains("glibc.malloc.mmap_max=0");
    }
};

// Runs the digest 4 KiB deeper in the stack than the caller's next call starts, so that
// looking at the stack then does not write over what the digest left.
__attribute__((noinline)) void digestOnTheStack(const char *data, size_t size, char *hex)
{
    [[maybe_unused]] volatile char depth[4096];
    depth[0] = 0;
    md5HexInto(data, size, hex);
    // No tail call: this frame stays while the digest runs.
    asm volatile("" ::: "memory");
}

// Whether `needle` is anywhere in the stack below this frame, where the frames of the calls
// just made lay. Compared byte by byte, without calling anything that would write there.
__attribute__((noinline)) bool deadStackHolds(const char *needle, size_t size)
{
    volatile char here = 0;
    const uintptr_t top = reinterpret_cast<uintptr_t>(&here);
    for (uintptr_t at = top - 16 * kib; at + size <= top; ++at) {
        const volatile char *bytes = reinterpret_cast<const volatile char *>(at);
        size_t i = 0;
        while (i < size && bytes[i] == needle[i])
            ++i;
        if (i == size)
            return true;
    }
    return false;
}
} // namespace

class TestWipedFree : public QObject
{
    Q_OBJECT

private slots:
    void freedBlockComesBackOverwritten_data();
    void freedBlockComesBackOverwritten();
    void reallocKeepsContents_data();
    void reallocKeepsContents();
    void heapBlockOverwrittenOnFree_data();
    void heapBlockOverwrittenOnFree();
    void ownMappingFreedUntouched();
    void growingReallocOverwritesTheOldBlock_data();
    void growingReallocOverwritesTheOldBlock();
    void growingAtTheTopOfTheHeapStaysInPlace();
    void shrinkingReallocStaysInPlace_data();
    void shrinkingReallocStaysInPlace();
    void digestLeavesNothingOnTheStack();
    // Last: glibc moves a thread whose allocation failed to an arena of its own, away from the
    // top of the main heap.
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

void TestWipedFree::heapBlockOverwrittenOnFree_data()
{
    QTest::addColumn<size_t>("size");
    QTest::addColumn<bool>("sparse"); // only a few bytes far into the block written
    // Sizes glibc maps or not depending on its dynamic threshold, and one above the largest
    // threshold, which the heap serves once no more blocks may be mapped.
    QTest::newRow("40 KiB") << size_t(40 * kib) << false;
    QTest::newRow("1 MiB") << size_t(mib) << false;
    QTest::newRow("20 MiB") << size_t(20 * mib) << false;
    QTest::newRow("40 MiB, above the largest threshold") << size_t(40 * mib) << false;
    QTest::newRow("1 MiB, a few bytes written far in") << size_t(mib) << true;
    QTest::newRow("40 KiB, its last bytes written") << size_t(40 * kib) << true;
}

void TestWipedFree::heapBlockOverwrittenOnFree()
{
    QFETCH(size_t, size);
    QFETCH(bool, sparse);
    HeapOnly heapOnly;
    void *block = malloc(size);
    QVERIFY(block != nullptr);
    QVERIFY(!isOwnMapping(block));
    const size_t usable = malloc_usable_size(block);
    if (sparse) {
        // Just before the end, where only the allocator's header follows.
        memset(static_cast<char *>(block) + (size > mib / 2 ? 700 * kib : usable - 40), 0x5a, 20);
    } else {
        fillPattern(block, usable);
    }
    free(block);
    QVERIFY2(!freedBlockHoldsAnything(block, usable),
             "the freed block still held what was written");
}

// A block with a mapping of its own leaves the process on free: overwriting it first would
// make the kernel provide every page nobody wrote.
void TestWipedFree::ownMappingFreedUntouched()
{
    if (!HeapOnly::mappingsAllowed())
        QSKIP("glibc maps no block of its own here");
    void *block = malloc(64 * mib);
    QVERIFY(block != nullptr);
    QVERIFY(isOwnMapping(block));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    free(block);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // 16,384 pages would fault in if it were overwritten.
    QVERIFY2(after.ru_minflt - before.ru_minflt < 100,
             qPrintable(QString::number(after.ru_minflt - before.ru_minflt)));
}

void TestWipedFree::growingReallocOverwritesTheOldBlock_data()
{
    QTest::addColumn<size_t>("from");
    QTest::addColumn<size_t>("to");
    QTest::newRow("40 KiB to 80 KiB") << size_t(40 * kib) << size_t(80 * kib);
    QTest::newRow("1 MiB to 3 MiB") << size_t(mib) << size_t(3 * mib);
    QTest::newRow("40 MiB to 48 MiB, from the heap") << size_t(40 * mib) << size_t(48 * mib);
}

// A block that cannot grow where it is moves, and the place it leaves is overwritten.
void TestWipedFree::growingReallocOverwritesTheOldBlock()
{
    QFETCH(size_t, from);
    QFETCH(size_t, to);
    HeapOnly heapOnly;
    void *block = malloc(from);
    QVERIFY(block != nullptr);
    // A block after it keeps it from growing into the top of the heap: either just after it,
    // or, where glibc placed it elsewhere, the block already lies below another one.
    void *after = malloc(64 * kib);
    QVERIFY(after != nullptr);
    const size_t usable = malloc_usable_size(block);
    fillPattern(block, usable);
    void *moved = realloc(block, to);
    QVERIFY(moved != nullptr);
    QVERIFY(moved != block);
    const bool kept = hasPattern(moved, from);
    const bool leftBehind = freedBlockHoldsAnything(block, usable);
    free(after);
    free(moved);
    QVERIFY(kept);
    QVERIFY2(!leftBehind, "the old block still held what was written");
}

// Growing into the top of the heap needs no copy, and glibc makes none.
void TestWipedFree::growingAtTheTopOfTheHeapStaysInPlace()
{
    HeapOnly heapOnly;
    void *block = malloc(2 * mib);
    QVERIFY(block != nullptr);
    fillPattern(block, 2 * mib);
    void *grown = realloc(block, 3 * mib);
    QVERIFY(grown != nullptr);
    const bool kept = hasPattern(grown, 2 * mib);
    free(grown);
    QCOMPARE(grown, block);
    QVERIFY(kept);
}

void TestWipedFree::shrinkingReallocStaysInPlace_data()
{
    QTest::addColumn<size_t>("from");
    QTest::addColumn<size_t>("to");
    // A line buffer given back after a short line, as Qt's readLine does.
    QTest::newRow("16 KiB to 100 bytes") << size_t(16 * kib) << size_t(100);
    QTest::newRow("16 KiB to 12 KiB") << size_t(16 * kib) << size_t(12 * kib);
    QTest::newRow("1 MiB to 4 KiB") << size_t(mib) << size_t(4 * kib);
}

// A shrinking block keeps its place, and the part it gives back is overwritten first.
void TestWipedFree::shrinkingReallocStaysInPlace()
{
    QFETCH(size_t, from);
    QFETCH(size_t, to);
    HeapOnly heapOnly;
    void *block = malloc(from);
    QVERIFY(block != nullptr);
    void *after = malloc(64 * kib);
    QVERIFY(after != nullptr);
    const size_t usable = malloc_usable_size(block);
    fillPattern(block, usable);
    void *shrunk = realloc(block, to);
    QCOMPARE(shrunk, block);
    QVERIFY(hasPattern(shrunk, to));
    // What follows the shrunk block is a free block of its own, with its header and links.
    const size_t givenBack = chunkSize(shrunk) + 32;
    const bool leftBehind = freedBlockHoldsAnything(static_cast<char *>(block) + givenBack - 32,
                                                    usable - givenBack + 32);
    free(shrunk);
    free(after);
    QVERIFY2(!leftBehind, "the part given back still held what was written");
}

// The digest's state lives on the stack, with the input's last block in it: the password's
// tail for any password, all of it for a short one.
void TestWipedFree::digestLeavesNothingOnTheStack()
{
    const QByteArray secret("Tq7-last-block-of-a-password");
    // The needle, kept where the stack is not; made before the digest, and nothing is called
    // between the digest and the look, so that no other call's frame overwrites the digest's.
    const QByteArray needle = secret.mid(4, 16);
    char hex[32];
    digestOnTheStack(secret.constData(), size_t(secret.size()), hex);
    const bool left = deadStackHolds(needle.constData(), size_t(needle.size()));
    // md5sum of the secret; Qt's own MD5 would leave the block on the stack.
    QCOMPARE(QByteArray(hex, 32), QByteArray("a57bc8ade3a4323e6b1190c2db46db82"));
    QVERIFY2(!left, "the digest's block was left on the stack");
}

QTEST_GUILESS_MAIN(TestWipedFree)
#include "tst_wipedfree.moc"
