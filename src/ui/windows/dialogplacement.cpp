// SPDX-License-Identifier: GPL-3.0-or-later
// Where a dialog opens again: where it was when it closed.
#include "ui/windows/dialogplacement.h"

#include <QDialog>
#include <QEvent>

DialogPlacement::DialogPlacement(QObject *parent)
    : QObject(parent)
{
}

bool DialogPlacement::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Only the dialog's own opening and closing, not a window the desktop maps or unmaps.
    if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() ||
        !watched->isWidgetType()) {
        return false;
    }
    auto *dialog = qobject_cast<QDialog *>(static_cast<QWidget *>(watched));
    if (dialog == nullptr || !dialog->isWindow()) {
        return false;
    }
    if (type == QEvent::Hide) {
        // Read now: once unmapped, the window manager hands the window back and Qt's idea of
        // its position changes with that.
        if (!m_closedAt.contains(dialog)) {
            connect(dialog, &QObject::destroyed, this, &DialogPlacement::forget);
        }
        m_closedAt.insert(dialog, dialog->pos());
        return false;
    }
    const auto closedAt = m_closedAt.constFind(dialog);
    if (closedAt != m_closedAt.constEnd()) {
        // The Show event comes before QDialog's own handler and before the window is mapped:
        // an explicit position there also tells QDialog not to centre the dialog again.
        dialog->move(*closedAt);
    }
    return false;
}

void DialogPlacement::forget(QObject *dialog)
{
    m_closedAt.remove(dialog);
}
