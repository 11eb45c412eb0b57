// SPDX-License-Identifier: GPL-3.0-or-later
// Fontconfig read ahead on a thread of its own while start-up goes on.
#pragma once

#include <functional>
#include <thread>

// The first font a process needs makes fontconfig read its whole configuration and font list,
// the dearest single step of the start-up: the printer dialog's first line edit lays out its
// text as it is built. This reads it on a thread of its own from the first line of main(), so
// that it overlaps the toolkit's own start-up instead of adding to it; wait() before the first
// widget that needs a font. Fontconfig keeps what it read for the whole process, and Qt's font
// database then finds it ready.
class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    // Runs `work` instead of fontconfig's reading, for tests.
    explicit FontConfigWarmUp(std::function<void()> work);
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

    // Blocks until fontconfig is ready; at once when it already is.
    void wait();

private:
    std::thread m_thread;
};
