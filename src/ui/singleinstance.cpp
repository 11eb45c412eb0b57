/*
 * Lets every start go ahead: the claim succeeds whatever the key.
 */
#include "singleinstance.h"

bool claimSingleInstance(QString key)
{
    Q_UNUSED(key)
    return true;
}
