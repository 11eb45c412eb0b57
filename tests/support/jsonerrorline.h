// SPDX-License-Identifier: GPL-3.0-or-later
// The "json error: " line the client logs for a text that is not JSON. Its description is Qt's
// own and differs between Qt versions ("illegal value" on Qt 5 where Qt 6 may say "illegal
// number"), so the tests ask the Qt they run on for it.
#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

inline QString jsonErrorLine(const QByteArray &text)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return QStringLiteral("json error:  \"%1\"").arg(error.errorString());
}

// Of a file under tests/data.
inline QString jsonErrorLineOfFile(const QString &name)
{
    QFile file(QStringLiteral(TALVIK_TEST_DATA_DIR "/") + name);
    return jsonErrorLine(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}
