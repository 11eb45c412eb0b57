// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/process/terminationsignals.h"

#include <QDebug>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int HANDLED[3] = {SIGTERM, SIGHUP, SIGINT};

// Read by the handler on whatever thread the signal lands on: a plain int, set before the
// handlers are installed and cleared only after they are gone.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

extern "C" void onSignal(int signalNumber)
{
    // Only async-signal-safe calls here. A full pipe drops the byte: the ones already in it
    // end the client all the same.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t ignored = ::write(writeEnd, &byte, 1);
    (void)ignored;
    errno = savedErrno;
}

const char *signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    }
    return "?";
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    Q_ASSERT(writeEnd < 0);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qInfo() << "session end signals not handled, they end the client at once:"
                << qt_error_string(errno);
        return;
    }
    readEnd = fds[0];
    writeEnd = fds[1];
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // What the signal interrupts (a read of the settings file, a wait for the X server) goes
    // on as if nothing had happened.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(HANDLED[i], &action, &m_previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(HANDLED[i], &m_previous[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    const int fd = writeEnd;
    writeEnd = -1;
    ::close(fd);
    ::close(readEnd);
    readEnd = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(readEnd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            qInfo() << "ending on signal" << signalName(bytes[i]);
            emit received(bytes[i]);
        }
    }
}
