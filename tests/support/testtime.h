// SPDX-License-Identifier: GPL-3.0-or-later
// How long a test waits for what is bound to come: every such bound goes through scaled().
#pragma once

#include <QString>
#include <QtGlobal>
#include <limits>

// A build with sanitizers on a loaded machine runs several times slower than a plain one, and
// a wait that is ample here can run out there. TALVIK_TEST_TIME_FACTOR (a number, 1 when unset)
// stretches every wait for something that will come; bounds that are themselves what a test
// checks ("answers within 2 s") are left as they are.
namespace TestTime {

inline double factor()
{
    static const double value = [] {
        bool ok = false;
        const double read = qEnvironmentVariable("TALVIK_TEST_TIME_FACTOR").toDouble(&ok);
        return ok && read >= 1 ? read : 1.0;
    }();
    return value;
}

// A bound in milliseconds, stretched by the factor.
inline int scaled(int msecs)
{
    const double stretched = msecs * factor();
    return stretched < std::numeric_limits<int>::max() ? qRound(stretched)
                                                       : std::numeric_limits<int>::max();
}

} // namespace TestTime
