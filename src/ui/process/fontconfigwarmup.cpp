// SPDX-License-Identifier: GPL-3.0-or-later
// Fontconfig read ahead on a thread of its own while start-up goes on.
#include "ui/process/fontconfigwarmup.h"

#include <fontconfig/fontconfig.h>

FontConfigWarmUp::FontConfigWarmUp()
    : FontConfigWarmUp([] { FcInit(); })
{
}

FontConfigWarmUp::FontConfigWarmUp(std::function<void()> work)
    : m_thread(std::move(work))
{
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

void FontConfigWarmUp::wait()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}
