// SPDX-License-Identifier: GPL-3.0-or-later
// The focus a dialog gets back when it comes to the front again.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QEvent;
class QWidget;

// Gives a dialog that comes to the front again (after the device list closes, or after being
// minimised) the keyboard focus back on the widget that had it when it went to the back.
// DTK's application object moves the focus of a reactivated window to the window itself when
// the focused widget takes focus by Tab only, as the Deepin style makes check boxes do; Tab
// then starts again at the first field. Installed on the application.
class ReturningFocus : public QObject
{
public:
    explicit ReturningFocus(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<QWidget *, QPointer<QWidget>> m_focusWhenLeft;
};

// Whether a focus that arrived on the window itself should go back to the widget that had it:
// only onto a widget still shown inside that window that can take the focus.
bool shouldReturnFocus(const QWidget *window, const QWidget *previous);
