// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QTranslator;

// Loads "./Talvik_zh_CN.qm" from the working directory, that file and no other.
bool loadTranslationCatalogue(QTranslator &translator);
