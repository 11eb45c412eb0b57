// SPDX-License-Identifier: GPL-3.0-or-later
// A notification sink that keeps every message it is given, in order, for the test to read.
#pragma once

#include "ui/notifications/notificationsink.h"

#include <QList>
#include <QString>

struct Notification
{
    QString title;
    QString text;
    int msecs = 0;
};

class RecordingSink : public NotificationSink
{
public:
    void showMessage(const QString &title, const QString &text, int msecs) override
    {
        shown.append(Notification{title, text, msecs});
    }

    QList<Notification> shown;
};
