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
// Not built under the sanitizers, whose allocator replaces glibc's.
#include <malloc.h>
#include <stdlib.h>
#include <string.h>

namespace {
// glibc serves every block above its largest mmap threshold (mallopt(3): 32 MiB on 64-bit
// systems) with a mapping of its own, unmapped on free: its pages leave the process and
// nothing is left to overwrite. Such blocks are often reserved far beyond what is written
// (three of 64 MiB under Qt's own desktop integration), and overwriting one would first make
// the kernel provide every page of it, which cost 200 ms and 57 MiB at start-up.
constexpr size_t alwaysMappedAbove = 4 * 1024 * 1024 * sizeof(long);
} // namespace

extern "C" {
// glibc's own functions, exported for allocators that wrap them.
void __libc_free(void *block);
void *__libc_realloc(void *block, size_t size);

void free(void *block) noexcept
{
    if (block != nullptr) {
        const size_t usable = malloc_usable_size(block);
        if (usable <= alwaysMappedAbove)
            explicit_bzero(block, usable);
    }
    __libc_free(block);
}

// glibc's realloc moves a block without overwriting the old one, so a growing buffer would
// leave its earlier contents behind: this one moves through free().
void *realloc(void *block, size_t size) noexcept
{
    if (block == nullptr)
        return malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    const size_t usable = malloc_usable_size(block);
    // A mapping of its own is moved by the kernel (mremap), which leaves no copy behind.
    if (usable > alwaysMappedAbove)
        return __libc_realloc(block, size);
    // Shrinking by less than half keeps the block, as glibc would too.
    if (size <= usable && size >= usable / 2)
        return block;
    void *moved = malloc(size);
    if (moved == nullptr)
        return nullptr; // the old block stays valid, as realloc promises
    memcpy(moved, block, size < usable ? size : usable);
    free(block);
    return moved;
}
}
