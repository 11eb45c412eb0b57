// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs that float at their own size on tiling Wayland compositors.
#pragma once

#include <QObject>
#include <QString>

class QEvent;

// Keeps the dialogs floating, at their own size, on tiling Wayland compositors. A Wayland
// window cannot say it is a dialog, and the client's dialogs have no parent; sway floats a
// window that has a parent or whose minimum and maximum sizes are equal, and tiles (fills the
// screen with) every other one. So each dialog is fixed at the size it opens with, which its
// layout already gives it: what it shows does not change. Installed on the application, it
// sees every dialog, the device list made anew for each choice too.
class FloatingDialogs : public QObject
{
public:
    explicit FloatingDialogs(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Whether the dialogs need a fixed size to float on this Qt platform: on Wayland. Under X11
// they carry the dialog window type, which tiling window managers float by themselves, and
// keep their resizable frame.
bool needsFixedSizeDialogs(const QString &platformName);
