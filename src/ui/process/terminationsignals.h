// SPDX-License-Identifier: GPL-3.0-or-later
// The signals a session ends its programs with, taken as a request to exit.
#pragma once

#include <QObject>
#include <signal.h>

class QSocketNotifier;

// At logout the session manager ends its programs with SIGTERM (a terminal that closes sends
// SIGHUP, Ctrl+C SIGINT); by default each kills the client on the spot, and a choice not yet
// saved is lost. While an object of this class lives, the three only write their number into
// a pipe, which is all a signal handler may safely do; the GUI thread reads it in whichever
// event loop runs then, nested or not, and `received()` is emitted there. One object at a
// time; the dispositions it found are restored when it goes.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are in place: false when the pipe could not be made, after a log
    // line; the signals then keep their default action.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // Once for each signal that came, in the order they came.
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
};
