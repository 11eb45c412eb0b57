// SPDX-License-Identifier: GPL-3.0-or-later
// A field whose value the administrator set: shown, not changeable, and saying so.
#include "ui/dialogs/lockedfield.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>

QString lockedFieldToolTip()
{
    return QCoreApplication::translate("Main",
                                       "Set by your administrator; it cannot be changed here.");
}

void setFieldLocked(QWidget *field, bool locked)
{
    // Read-only rather than disabled: the text stays legible and can be copied.
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        edit->setReadOnly(locked);
    } else {
        field->setEnabled(!locked);
    }
    field->setToolTip(locked ? lockedFieldToolTip() : QString());
}
