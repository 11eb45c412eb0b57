// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QVBoxLayout;

// The layout all of the client's dialogs share.

// Spacing 20, a margin of 10 on each side.
QVBoxLayout *makeDialogLayout();
// A form row led by its fixed-size, centred label, which wraps a long text onto a second line;
// the caller adds the fields.
QHBoxLayout *makeFormRow(const QString &labelText);
// The last row: a stretch, then "ok" (accepts) and "cancel" (rejects).
QHBoxLayout *makeOkCancelRow(QDialog *dialog);
