// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/flows/exitrequest.h"

#include <QCoreApplication>

void ExitRequest::request()
{
    m_requested = true;
    // exit() rather than quit(): Qt 6's quit() does nothing until the application's own loop
    // runs, and a wait during the start-up must end too. On Qt 5 the two are one.
    QCoreApplication::exit(0);
}

bool ExitRequest::isRequested() const
{
    return m_requested;
}

int ExitRequest::exec() const
{
    // A quit() made earlier had no loop here to end, so entering one now would run on despite the
    // recorded choice.
    if (m_requested) {
        return 0;
    }
    return QCoreApplication::exec();
}
