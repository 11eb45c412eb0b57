// SPDX-License-Identifier: GPL-3.0-or-later
// Every heap block the process gives back is overwritten first.
//
// The client wipes the buffers that hold a password's forms, but not every copy is its own:
// Qt copies a request body to hand it to its HTTP thread and again into the socket's write
// buffer, and frees those copies as they are. Their bytes then stay in the freed blocks until
// something reuses them, where a core dump or a reader of the process's memory finds them.
// Overwriting in free() itself reaches those copies too, whoever made them.
//
// glibc supports replacing its allocator functions from the executable by symbol interposition;
// these forward to glibc's own, so every block still comes from and goes back to glibc. Its
// M_PERTURB option fills freed blocks as well, but not those that go to the per-thread cache,
// which is where the small ones, like a request body, go.
//
// What glibc did with a block is read from the block itself: the size word before it, whose
// low bits say whether the block is a mapping of its own and which arena it came from.
//
// Not built under the sanitizers, whose allocator replaces glibc's.
#include <malloc.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {
// glibc's chunk header (malloc/malloc.c): the size word just before the block, with three
// flags in its low bits.
constexpr size_t sizeWord = sizeof(size_t);
constexpr size_t prevInUse = 0x1;
constexpr size_t isMapped = 0x2;
constexpr size_t nonMainArena = 0x4;
constexpr size_t flagBits = prevInUse | isMapped | nonMainArena;
// The smallest chunk glibc splits off (four words on 64-bit systems).
constexpr size_t minChunk = 4 * sizeWord;

size_t headerOf(const void *block)
{
    return static_cast<const size_t *>(block)[-1];
}

// A block with a mapping of its own is unmapped on free: its pages leave the process and
// nothing is left to overwrite. Such blocks are often reserved far beyond what is written,
// and overwriting one would first make the kernel provide every page of it (three of 64 MiB
// under Qt's desktop integration: 200 ms and 57 MiB at start-up). Whether glibc mapped a
// block depends on its dynamic threshold and on glibc.malloc.mmap_max, so it is read from the
// block, not guessed from the size.
bool isOwnMapping(const void *block)
{
    return (headerOf(block) & isMapped) != 0;
}

// A chunk's size as glibc aligns it: what a request of `size` bytes takes.
size_t chunkSizeFor(size_t size)
{
    const size_t aligned = (size + sizeWord + 2 * sizeWord - 1) & ~(2 * sizeWord - 1);
    return aligned < minChunk ? minChunk : aligned;
}

// Overwrites `size` bytes, skipping the stretches that hold nothing but zeros. Many large
// blocks are barely used: Qt reads a file line by line into a 16 KiB buffer it then shrinks to
// the line, and a buffer sized for a bound holds far less. The rest of such a block is still
// zero, as every block freed before was overwritten and fresh pages come zeroed, and reading
// it costs far less than writing it (for pages nobody wrote, no memory at all). The end is the
// same: every byte zero.
void wipe(void *block, size_t size)
{
    constexpr size_t stretch = 1024;
    static const unsigned char zeros[stretch] = {};
    unsigned char *bytes = static_cast<unsigned char *>(block);
    if (size <= stretch) {
        explicit_bzero(bytes, size);
        return;
    }
    while (size > 0) {
        const size_t n = size < stretch ? size : stretch;
        if (memcmp(bytes, zeros, n) != 0)
            explicit_bzero(bytes, n);
        bytes += n;
        size -= n;
    }
}

// Whether glibc's realloc would grow `block` to `size` where it is: only where the block
// lies just below the top of the main heap, which glibc extends the block into. Anywhere else
// glibc may move it and free the old one itself, unwiped.
bool growsInPlaceAtTop(void *block, size_t size)
{
    const size_t header = headerOf(block);
    if ((header & (isMapped | nonMainArena)) != 0)
        return false;
    char *chunk = static_cast<char *>(block) - 2 * sizeWord;
    char *next = chunk + (header & ~flagBits);
    const size_t nextSize = reinterpret_cast<const size_t *>(next)[1] & ~flagBits;
    // The top chunk ends where the heap ends.
    if (next + nextSize != static_cast<char *>(sbrk(0)))
        return false;
    return (header & ~flagBits) + nextSize >= chunkSizeFor(size) + minChunk;
}
} // namespace

extern "C" {
// glibc's own functions, exported for allocators that wrap them.
void __libc_free(void *block);
void *__libc_realloc(void *block, size_t size);

void free(void *block) noexcept
{
    if (block != nullptr && !isOwnMapping(block))
        wipe(block, malloc_usable_size(block));
    __libc_free(block);
}

// glibc's realloc moves a block without overwriting the old one, so a growing buffer would
// leave its earlier contents behind: where glibc could move it, it moves through free().
void *realloc(void *block, size_t size) noexcept
{
    if (block == nullptr)
        return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // A mapping of its own is moved by the kernel (mremap), or copied and unmapped: no copy
    // is left behind either way.
    if (isOwnMapping(block))
        return __libc_realloc(block, size);
    const size_t usable = malloc_usable_size(block);
    if (size <= usable) {
        // glibc shrinks a heap block where it is and gives the rest back: that rest is wiped
        // first, as a block of its own would be.
        wipe(static_cast<char *>(block) + size, usable - size);
        return __libc_realloc(block, size);
    }
    // Only another thread taking the top of the main heap between this look and glibc's own
    // could still make glibc move the block; other threads normally allocate from arenas of
    // their own.
    if (growsInPlaceAtTop(block, size))
        return __libc_realloc(block, size);
    void *moved = malloc(size);
    if (moved == nullptr)
        return nullptr; // the old block stays valid, as realloc promises
    memcpy(moved, block, usable);
    free(block);
    return moved;
}
}
