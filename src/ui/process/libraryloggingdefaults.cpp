// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/process/libraryloggingdefaults.h"

#include <QLoggingCategory>

QString libraryLoggingDefaultRules()
{
    return QStringLiteral("dtk.*.debug=false\n"
                          "qt.*.debug=false\n"
                          "default.debug=false\n");
}

void quietLibraryDebugOutput()
{
    QLoggingCategory::setFilterRules(libraryLoggingDefaultRules());
}
