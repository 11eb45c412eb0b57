// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/secretmemory.h"

#include <string.h>
#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif

namespace {
// Qt's implicitly shared arrays keep their capacity (alloc) beside the size; alloc is 0 for
// the shared empty array and for raw or static data, none of which is ours to write.
template<typename Array, typename Unit> void wipeArray(Array &array)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    auto *d = array.data_ptr();
    if (d != nullptr && d->alloc != 0)
        wipeBytes(d->data(), size_t(d->alloc) * sizeof(Unit));
#else
    // Qt 6 keeps the header apart from the data, which may start after free space.
    auto &d = array.data_ptr();
    if (d.d_ptr() != nullptr && d.constAllocatedCapacity() != 0)
        wipeBytes(d.data() - d.freeSpaceAtBegin(),
                  size_t(d.constAllocatedCapacity()) * sizeof(Unit));
#endif
    array = Array();
}
} // namespace

void wipeBytes(void *data, size_t size)
{
    explicit_bzero(data, size);
}

void wipe(QString &text)
{
    wipeArray<QString, QChar>(text);
}

void wipe(QByteArray &bytes)
{
    wipeArray<QByteArray, char>(bytes);
}

QString unsharedCopy(const QString &text)
{
    return QString(text.constData(), text.size());
}

QString emptyTextWithRoom(int room)
{
    QString text;
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 5 keeps the data at the front of its buffer and inserts anywhere within it.
    text.reserve(room);
#else
    // Taking characters off the front of a text moves its start: `room` of them leave as much
    // free space before the data as after it.
    text.reserve(2 * room);
    text.resize(room + 1, QLatin1Char(' '));
    text.remove(0, room);
    text.truncate(0);
#endif
    return text;
}

NoCoreWhileHeld::NoCoreWhileHeld()
{
#if defined(Q_OS_LINUX)
    m_before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    if (m_before > 0)
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

NoCoreWhileHeld::~NoCoreWhileHeld()
{
#if defined(Q_OS_LINUX)
    if (m_before > 0)
        prctl(PR_SET_DUMPABLE, m_before, 0, 0, 0);
#endif
}

bool processDumpable()
{
#if defined(Q_OS_LINUX)
    return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) > 0;
#else
    return true;
#endif
}
