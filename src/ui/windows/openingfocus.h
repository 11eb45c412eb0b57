// SPDX-License-Identifier: GPL-3.0-or-later
// The filter that puts the keyboard focus where typing starts each time a dialog opens.
#pragma once

#include <QObject>

class QEvent;

// Puts the keyboard focus where typing starts (typingStartOf()) each time a dialog opens,
// with a line edit's text selected, so that typing replaces it as after Tab. The dialogs are
// made once and reused, and a reused dialog would otherwise reopen with the focus it had when
// it closed (often "ok"), so typed text would go nowhere. Installed on the application, so it
// also sees the device list, which the printer dialog makes itself. A window the desktop maps
// again (restored from minimised) keeps its focus: that is ReturningFocus's part.
class OpeningFocus : public QObject
{
public:
    explicit OpeningFocus(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
};
