// SPDX-License-Identifier: GPL-3.0-or-later
// Where a dialog opens again: where it was when it closed.
#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>

class QEvent;
class QWidget;

// Opens each dialog again where it was when it closed. Qt centres a dialog anew on every
// opening and guesses the window manager's frame for that from the windows then visible, so
// the guess of the first opening and the later ones differ: the sign-in dialog came back one
// title bar lower, and a dialog the user had moved went back to the centre. Installed on the
// application, it sees every dialog; the first opening keeps Qt's centring.
class DialogPlacement : public QObject
{
public:
    explicit DialogPlacement(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void forget(QObject *dialog);

    // Frame positions, as QWidget::pos() and move() take them.
    QHash<const QObject *, QPoint> m_closedAt;
};
