// SPDX-License-Identifier: GPL-3.0-or-later
// The files below tests/data of the source tree.
#pragma once

#include <QByteArray>
#include <QString>

// The test data folder (tests/data of the source tree), e.g. "replies/signin-ok.json".
QString testDataPath(const QString &relativePath);
// The file's bytes; a missing file ends the test.
QByteArray readTestData(const QString &relativePath);
