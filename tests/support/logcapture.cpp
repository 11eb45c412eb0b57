// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/logcapture.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>

namespace {
// Guards the chain of live captures, which starts at the newest and runs through m_previous, and
// the line list of each one. Messages may come from other threads, so readers lock too.
QMutex captureMutex;
LogCapture *currentCapture = nullptr;
} // namespace

void logCaptureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&captureMutex);
        for (LogCapture *c = currentCapture; c; c = c->m_previous)
            c->m_lines.append(message);
        // A nested capture saved logCaptureHandler itself as its previous handler, so calling that
        // one would recurse. The call comes after the lock is released, because this mutex is not
        // recursive and a handler may log again.
        if (currentCapture) {
            // The outermost capture knows the handler that was there before any of them.
            LogCapture *outer = currentCapture;
            while (outer->m_previous)
                outer = outer->m_previous;
            previous = outer->m_previousHandler;
        }
    }
    // Keep the lines visible in the test output too.
    if (previous)
        previous(type, context, message);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

LogCapture::LogCapture()
{
    // The lock spans linking and installing, so no message walks the chain before
    // m_previousHandler is set.
    QMutexLocker lock(&captureMutex);
    m_previous = currentCapture;
    currentCapture = this;
    m_previousHandler = qInstallMessageHandler(logCaptureHandler);
}

LogCapture::~LogCapture()
{
    QMutexLocker lock(&captureMutex);
    // Captures must end in reverse order of creation, as nested scopes do: this makes the next
    // older one the head, whichever capture is the head now.
    currentCapture = m_previous;
    qInstallMessageHandler(m_previousHandler);
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&captureMutex);
    return m_lines;
}

void LogCapture::clear()
{
    QMutexLocker lock(&captureMutex);
    m_lines.clear();
}

bool LogCapture::contains(const QString &line) const
{
    return lines().contains(line);
}

int LogCapture::count(const QString &line) const
{
    return lines().count(line);
}

bool LogCapture::anyContains(const QString &fragment) const
{
    const QStringList all = lines();
    for (const QString &line : all) {
        if (line.contains(fragment))
            return true;
    }
    return false;
}

int LogCapture::countStartingWith(const QString &prefix) const
{
    int n = 0;
    for (const QString &line : lines())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}
