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

extern "C" {
// glibc's own free, exported for allocators that wrap it.
void __libc_free(void *block);

void free(void *block) noexcept
{
    if (block != nullptr)
        explicit_bzero(block, malloc_usable_size(block));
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
