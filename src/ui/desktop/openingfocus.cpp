// SPDX-License-Identifier: GPL-3.0-or-later
#include "openingfocus.h"

#include "prefdialog.h"
#include "printerdialog.h"
#include "printerdirectdialog.h"
#include "userdialog.h"

#include <QEvent>
#include <QLineEdit>
#include <QList>
#include <QTableView>

namespace {

QList<QLineEdit *> lineEditsInTabOrder(QWidget *window)
{
    QList<QLineEdit *> edits;
    for (QWidget *widget = window->nextInFocusChain(); widget != window;
         widget = widget->nextInFocusChain()) {
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            edits << edit;
        }
    }
    return edits;
}

} // namespace

OpeningFocus::OpeningFocus(QObject *parent)
    : QObject(parent)
{
}

bool OpeningFocus::eventFilter(QObject *watched, QEvent *event)
{
    // Only the opening itself, not a window the desktop maps again.
    if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType()) {
        return false;
    }
    auto *dialog = dynamic_cast<QDialog *>(static_cast<QWidget *>(watched));
    if (dialog == nullptr) {
        return false;
    }
    if (QWidget *start = typingStartOf(dialog)) {
        start->setFocus(Qt::OtherFocusReason);
        // Typing replaces what the field holds, as after Tab, instead of appending to it.
        if (auto *edit = qobject_cast<QLineEdit *>(start)) {
            edit->selectAll();
        }
    }
    return false;
}

QWidget *typingStartOf(QDialog *dialog)
{
    if (dynamic_cast<UserDialog *>(dialog) != nullptr) {
        const QList<QLineEdit *> edits = lineEditsInTabOrder(dialog);
        if (edits.size() < 2) {
            return nullptr;
        }
        // A pre-filled user name stays as it is: typing the password and Return signs in.
        return edits.at(0)->text().isEmpty() ? edits.at(0) : edits.at(1);
    }
    if (dynamic_cast<PrinterDialog *>(dialog) != nullptr ||
        dynamic_cast<PrefDialog *>(dialog) != nullptr) {
        const QList<QLineEdit *> edits = lineEditsInTabOrder(dialog);
        return edits.isEmpty() ? nullptr : edits.first();
    }
    if (dynamic_cast<PrinterDirectDialog *>(dialog) != nullptr) {
        return dialog->findChild<QTableView *>();
    }
    return nullptr;
}
