// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Included once by each fuzz target: every malformed input logs a "json error: " line, which
// at millions of inputs is only noise.

#include <QString>
#include <QtGlobal>

namespace {
void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(discardMessage);
    return 0;
}
