// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QDialog;
class QEvent;
class QWidget;

// Puts the keyboard focus where a person starts typing each time one of the client's dialogs
// opens. The dialogs are made once and reused, and a reused dialog would otherwise reopen with
// the focus it had when it closed (often "ok"), so typed text would go nowhere. Installed on
// the application, so it also sees the device list, which the printer dialog makes itself.
class OpeningFocus : public QObject
{
public:
    explicit OpeningFocus(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The widget the dialog names as where typing starts; null for a dialog that names none.
QWidget *typingStartOf(QDialog *dialog);
