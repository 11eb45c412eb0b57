// SPDX-License-Identifier: GPL-3.0-or-later
// The log lines a test sees.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every log line of the process while it lives, the formatted message only (no
// category name, as the default message pattern prints none).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    QStringList lines() const;
    void clear();
    bool contains(const QString &line) const; // an exact line
    int count(const QString &line) const;
    bool anyContains(const QString &fragment) const; // a fragment of any line
    int countStartingWith(const QString &prefix) const;

private:
    friend void logCaptureHandler(QtMsgType, const QMessageLogContext &, const QString &);

    LogCapture *m_previous;
    QtMessageHandler m_previousHandler;
    QStringList m_lines;
};
