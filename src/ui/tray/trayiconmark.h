// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon with the mark of a failed registration.
#pragma once

#include <QIcon>

// The icon with a warning badge over its lower right corner, at every size the icon reports
// and any other asked for. It has no theme name: a tray that prefers the name would show the
// icon without its mark.
QIcon markedTrayIcon(const QIcon &icon);
