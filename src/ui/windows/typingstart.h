// SPDX-License-Identifier: GPL-3.0-or-later
// Where typing starts as one of the client's dialogs opens: each dialog names the widget, and
// one filter on the application puts the keyboard focus there on every opening.
#pragma once

#include <QObject>

class QDialog;
class QEvent;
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

// Puts the keyboard focus where typing starts each time a dialog opens, with a line edit's
// text selected, so that typing replaces it as after Tab. The dialogs are made once and
// reused, and a reused dialog would otherwise reopen with the focus it had when it closed
// (often "ok"), so typed text would go nowhere. Installed on the application, so it also sees
// the device list, which the printer dialog makes itself. A window the desktop maps again
// (restored from minimised) keeps its focus: that is ReturningFocus's part.
class OpeningFocus : public QObject
{
public:
    explicit OpeningFocus(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
};
