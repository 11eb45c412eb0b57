// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

// A dialog that names the widget where typing starts when it opens, so that whoever puts the
// focus there need not know the dialog's fields.
class TypingStart
{
public:
    virtual ~TypingStart();
    virtual QWidget *typingStart() const = 0;
};
