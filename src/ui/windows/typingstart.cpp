// SPDX-License-Identifier: GPL-3.0-or-later
// The widget a dialog names as where typing starts.
#include "ui/windows/typingstart.h"

#include <QDialog>

TypingStart::~TypingStart() = default;

QWidget *typingStartOf(QDialog *dialog)
{
    const auto *named = dynamic_cast<const TypingStart *>(dialog);
    return named != nullptr ? named->typingStart() : nullptr;
}
