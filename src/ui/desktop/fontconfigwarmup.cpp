// SPDX-License-Identifier: GPL-3.0-or-later
#include "fontconfigwarmup.h"

#include <fontconfig/fontconfig.h>

// Runs fontconfig's FcInit() on a thread of its own; the destructor waits, since destroying a
// joinable thread ends the program.
FontConfigWarmUp::FontConfigWarmUp()
    : m_thread([] { FcInit(); })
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
