// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/util.h"

#include "core/corelog.h"
#include "core/md5digest.h"

#include <QByteArray>
#include <QDebug>
#include <QJsonParseError>

// Converts text for exchange: Base64 with three characters swapped, MD5 in hexadecimal, and JSON.
// safeEncode() maps each Base64 character through safeEncodedChar(), and safeDecode() undoes the
// same three swaps, so a change to one needs the other. The object and array parsers go through
// jsonStrToJsonDocument(), which logs the parse error.
char safeEncodedChar(char base64Char)
{
    switch (base64Char) {
    case '+':
        return '^';
    case '/':
        return '_';
    case '=':
        return '*';
    default:
        return base64Char;
    }
}

QString safeEncode(QString text)
{
    // "~~~" is "fn5+" in Base64 and leaves as "fn5^"; "a" is "YQ==" and leaves as "YQ**".
    QByteArray encoded = text.toUtf8().toBase64();
    for (char &c : encoded)
        c = safeEncodedChar(c);
    return QString::fromLatin1(encoded);
}

QString safeDecode(QString encoded)
{
    encoded.replace(QLatin1Char('^'), QLatin1Char('+'));
    encoded.replace(QLatin1Char('_'), QLatin1Char('/'));
    encoded.replace(QLatin1Char('*'), QLatin1Char('='));
    QByteArray bytes = QByteArray::fromBase64(encoded.toUtf8());
    // The text ends at the first NUL byte: the bytes of "a", NUL, "b" come back as "a".
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

QString md5(QString text)
{
    const QByteArray bytes = text.toUtf8();
    char hex[32];
    md5HexInto(bytes.constData(), size_t(bytes.size()), hex);
    // The array has no room for a terminating NUL, so the length must be given.
    return QString::fromLatin1(hex, 32);
}

QJsonDocument jsonStrToJsonDocument(QString json)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        talvikInfo(lcExchange) << "json error: " << error.errorString();
    return document;
}

QJsonObject jsonStrToJsonObject(QString json)
{
    const QJsonDocument document = jsonStrToJsonDocument(json);
    // Valid JSON of another kind, such as an array, also gives an empty object, but without a log
    // line.
    return document.isObject() ? document.object() : QJsonObject();
}

QJsonArray jsonStrToJsonArray(QString json)
{
    const QJsonDocument document = jsonStrToJsonDocument(json);
    return document.isArray() ? document.array() : QJsonArray();
}

QString jsonObjectToJsonStr(QJsonObject object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString jsonObjectToJsonStrPretty(QJsonObject object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}
