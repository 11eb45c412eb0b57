/*
 * Keeps the exit choice in a flag, which stays set even when quit() finds no loop to end.
 */
#include "exitrequest.h"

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
