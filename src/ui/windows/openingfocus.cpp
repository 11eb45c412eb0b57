// SPDX-License-Identifier: GPL-3.0-or-later
// The filter that puts the focus where typing starts as a dialog opens.
#include "ui/windows/openingfocus.h"

#include "ui/windows/typingstart.h"

#include <QDialog>
#include <QEvent>
#include <QLineEdit>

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
        if (auto *edit = qobject_cast<QLineEdit *>(start)) {
            edit->selectAll();
        }
    }
    return false;
}
