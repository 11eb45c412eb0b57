// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/translationcatalogue.h"

#include <QString>
#include <QTranslator>

bool loadTranslationCatalogue(QTranslator &translator)
{
    // Empty rather than null: a null delimiter or suffix gives Qt's defaults, and the load then
    // tries "Talvik_zh_CN.qm.qm" first and falls back to "Talvik_zh.qm" and "Talvik.qm".
    return translator.load(QStringLiteral("./Talvik_zh_CN.qm"), QStringLiteral(""),
                           QStringLiteral(""), QStringLiteral(""));
}
