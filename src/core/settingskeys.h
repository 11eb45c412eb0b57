// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The four keys of the settings file; every value is stored as a string.
inline const QString TARGET_PRINTER = QStringLiteral("target_printer");
inline const QString CURRENT_USER = QStringLiteral("current_user");
inline const QString SERVER_URL = QStringLiteral("server_url");
inline const QString DIRECT_INFO = QStringLiteral("direct_info");
