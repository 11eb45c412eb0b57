// SPDX-License-Identifier: GPL-3.0-or-later
// Who the program says it is to the desktop: names, desktop entry, product details, icon.
#pragma once

class QIcon;

namespace Dtk {
namespace Widget {
class DApplication;
}
} // namespace Dtk

// Who the program says it is: organisation, name, version, desktop entry, DTK's product name,
// description and icon, and the windows' icon. The display name is set later, once the
// catalogue is in.
void applyApplicationIdentity(Dtk::Widget::DApplication &app, const QIcon &productIcon);
