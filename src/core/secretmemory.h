// SPDX-License-Identifier: GPL-3.0-or-later
// Overwriting the memory that held a secret before it goes back to the allocator.
#pragma once

#include <QByteArray>
#include <QString>

// Overwrites the whole buffer of the text (its capacity, not only its length) with zeros and
// releases it. Every copy that shares the buffer sees the zeros too: wipe only what nobody
// needs any more. A text without a buffer of its own (empty, or a literal) is only released.
void wipe(QString &text);
void wipe(QByteArray &bytes);

// Overwrites `size` bytes at `data` in a way the compiler keeps.
void wipeBytes(void *data, size_t size);

// A copy of the text in a buffer of its own, apart from the one it shares with the original
// (for instance a widget's), which can then be wiped on its own.
QString unsharedCopy(const QString &text);

// An empty text with room for `room` characters, which a widget that takes it over fills in
// place as it is typed into: at its end, at its front or in between, none of it moves or
// grows the buffer (each move would leave a shorter copy behind). Qt 6 grows a text typed at
// its front, the first character of an empty one included, into free space before its data,
// and moves the data to make some where there is none: there the room lies on both sides.
QString emptyTextWithRoom(int room);

// Wipes the text when it goes out of scope, on every path.
class WipeOnExit
{
public:
    explicit WipeOnExit(QString &text)
        : m_text(text)
    {
    }
    ~WipeOnExit() { wipe(m_text); }
    WipeOnExit(const WipeOnExit &) = delete;
    WipeOnExit &operator=(const WipeOnExit &) = delete;

private:
    QString &m_text;
};

// While it lives, the process makes no core dump and cannot be traced by other processes of
// the same user: a crash while a secret is held in memory leaves no core with it behind
// (systemd-coredump keeps them), and nobody but root reads it through ptrace. What was set
// before comes back at the end. Linux only; elsewhere it does nothing.
class NoCoreWhileHeld
{
public:
    NoCoreWhileHeld();
    ~NoCoreWhileHeld();
    NoCoreWhileHeld(const NoCoreWhileHeld &) = delete;
    NoCoreWhileHeld &operator=(const NoCoreWhileHeld &) = delete;

private:
    int m_before = -1;
};

// Whether the process may be dumped and traced now, as NoCoreWhileHeld changes it.
bool processDumpable();
