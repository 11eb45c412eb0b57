// SPDX-License-Identifier: GPL-3.0-or-later
// Who the program says it is to the desktop: names, desktop entry, product details, icon.
#pragma once

class QIcon;
class QString;

namespace Dtk {
namespace Widget {
class DApplication;
}
} // namespace Dtk

// The program's version, as the application object and --version give it.
QString clientVersion();

// Before the application object: the id DTK 5.7 would ask Deepin's application manager for
// over the session bus, logging a warning at every start wherever that manager is absent (any
// desktop but Deepin's). It is the desktop entry's name; a user's own setting stays.
void nameProgramForDtk();

// Who the program says it is: organisation, name, version, desktop entry, DTK's product name,
// description and icon, and the windows' icon. The display name is set later, once the
// catalogue is in.
void applyApplicationIdentity(Dtk::Widget::DApplication &app, const QIcon &productIcon);
