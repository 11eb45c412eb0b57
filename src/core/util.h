// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Base64 of the UTF-8 bytes with "+", "/" and "=" replaced by "^", "_" and "*".
QString safeEncode(QString text);
// The character safeEncode() puts for one character of Base64.
char safeEncodedChar(char base64Char);
QString safeDecode(QString encoded);
// Lower-case hexadecimal MD5 digest of the UTF-8 bytes.
QString md5(QString text);

// Parsing logs one "json error: " line when the text is not JSON at all.
QJsonDocument jsonStrToJsonDocument(QString json);
QJsonObject jsonStrToJsonObject(QString json);
QJsonArray jsonStrToJsonArray(QString json);
QString jsonObjectToJsonStr(QJsonObject object);
QString jsonObjectToJsonStrPretty(QJsonObject object);
