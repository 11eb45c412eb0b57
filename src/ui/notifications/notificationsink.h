// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the flows show their notifications; tests substitute a recording sink.
class NotificationSink
{
public:
    virtual ~NotificationSink() = default;

    virtual void showMessage(const QString &title, const QString &text, int msecs) = 0;
};
