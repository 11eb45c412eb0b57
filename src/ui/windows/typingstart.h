// SPDX-License-Identifier: GPL-3.0-or-later
// Where typing starts as one of the client's dialogs opens: each dialog names the widget
// (OpeningFocus, in openingfocus.h, puts the keyboard focus there on every opening).
#pragma once

class QDialog;
class QWidget;

// A dialog that names the widget where typing starts when it opens, so that the filter need
// not know the dialog's fields.
class TypingStart
{
public:
    virtual ~TypingStart();
    virtual QWidget *typingStart() const = 0;
};

// The widget the dialog names as where typing starts; null for a dialog that names none.
QWidget *typingStartOf(QDialog *dialog);
