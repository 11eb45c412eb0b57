// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/exitrequest.h"

#include <QCoreApplication>

void ExitRequest::request()
{
    m_requested = true;
    QCoreApplication::quit();
}

bool ExitRequest::isRequested() const
{
    return m_requested;
}

int ExitRequest::exec() const
{
    if (m_requested) {
        return 0;
    }
    return QCoreApplication::exec();
}
