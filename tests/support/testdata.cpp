// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testdata.h"

#include <QFile>

// Resolves test data names against the directory compiled in as TALVIK_TEST_DATA_DIR and reads
// files whole, aborting through qFatal when one cannot be opened.
QString testDataPath(const QString &relativePath)
{
    return QStringLiteral(TALVIK_TEST_DATA_DIR) + QLatin1Char('/') + relativePath;
}

QByteArray readTestData(const QString &relativePath)
{
    QFile file(testDataPath(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("test data missing: %s", qPrintable(file.fileName()));
    return file.readAll();
}
