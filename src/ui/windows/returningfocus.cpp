// SPDX-License-Identifier: GPL-3.0-or-later
// The focus a dialog gets back when it comes to the front again.
#include "ui/windows/returningfocus.h"

#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

// Remembers for each dialog which child had the focus when the dialog was deactivated, and gives
// the focus back after the next activation. The filter lets the events pass; shouldReturnFocus()
// screens the remembered widget, then a zero-delay timer checks where the focus really ended up.
ReturningFocus::ReturningFocus(QObject *parent)
    : QObject(parent)
{
}

bool ReturningFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType()) {
        return false;
    }
    auto *widget = static_cast<QWidget *>(watched);
    if (dynamic_cast<QDialog *>(widget) == nullptr) {
        return false;
    }
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        if (QWidget *focused = widget->focusWidget(); focused != nullptr && focused != widget) {
            m_focusWhenLeft.insert(widget, focused);
        }
        break;
    case QEvent::Hide:
        // A closed dialog starts afresh at its next opening, so no old focus may be returned then.
        m_focusWhenLeft.remove(widget);
        break;
    case QEvent::WindowActivate: {
        const QPointer<QWidget> previous = m_focusWhenLeft.value(widget);
        if (shouldReturnFocus(widget, previous)) {
            // Judged once the activation has placed the focus, which comes after this event.
            QTimer::singleShot(0, previous, [widget, previous] {
                // The timer is tied to previous, which lies inside the window, so deleting either
                // cancels the call. A focus already on another child stays there.
                QWidget *now = widget->focusWidget();
                if (previous && widget->isActiveWindow() && (now == nullptr || now == widget))
                    previous->setFocus(Qt::OtherFocusReason);
            });
        }
        break;
    }
    default:
        break;
    }
    return false;
}

bool shouldReturnFocus(const QWidget *window, const QWidget *previous)
{
    return previous != nullptr && previous != window && previous->window() == window &&
           previous->isVisible() && previous->isEnabled() && previous->focusPolicy() != Qt::NoFocus;
}
