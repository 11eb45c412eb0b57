// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The four keys of the settings file; every value is stored as a string.
inline const QString TARGET_PRINTER = QStringLiteral("target_printer");
inline const QString CURRENT_USER = QStringLiteral("current_user");
inline const QString SERVER_URL = QStringLiteral("server_url");
inline const QString DIRECT_INFO = QStringLiteral("direct_info");

// In the machine-wide file only: the keys whose machine-wide value is the value whatever the
// user's file holds, as a list ("locked=server_url,target_printer"). A list key rather than
// KDE's "key[$i]=" mark, which the settings library reads as a key of that whole name, hiding
// the value from every reader that asks for the plain key.
inline const QString LOCKED_KEYS = QStringLiteral("locked");
