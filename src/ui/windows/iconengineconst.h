// SPDX-License-Identifier: GPL-3.0-or-later
// QIconEngine's availableSizes() and iconName() are const in Qt 5 and not in Qt 6; the
// program's icon engines override them with this in the place of const.
#pragma once

#include <QtGlobal>

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#define TALVIK_ICON_ENGINE_CONST const
#else
#define TALVIK_ICON_ENGINE_CONST
#endif
