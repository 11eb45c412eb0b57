// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// The layout all of the client's dialogs share.

// Spacing 20, a margin of 10 on each side.
QVBoxLayout *makeDialogLayout();
// A form row led by its fixed-size, centred label, which wraps a long text onto a second line,
// then the field the label names; the caller may add more after it. The field carries the
// label's text as its accessible name, so that a screen reader says what it is for.
QHBoxLayout *makeFormRow(const QString &labelText, QWidget *field);
// The last row: a stretch, then "ok" (accepts) and "cancel" (rejects).
QHBoxLayout *makeOkCancelRow(QDialog *dialog);
