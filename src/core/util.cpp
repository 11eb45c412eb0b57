// SPDX-License-Identifier: GPL-3.0-or-later
#include "util.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDebug>
#include <QJsonParseError>

QString safeEncode(QString text)
{
    QString encoded = QString::fromLatin1(text.toUtf8().toBase64());
    encoded.replace(QLatin1Char('+'), QLatin1Char('^'));
    encoded.replace(QLatin1Char('/'), QLatin1Char('_'));
    encoded.replace(QLatin1Char('='), QLatin1Char('*'));
    return encoded;
}

QString safeDecode(QString encoded)
{
    encoded.replace(QLatin1Char('^'), QLatin1Char('+'));
    encoded.replace(QLatin1Char('_'), QLatin1Char('/'));
    encoded.replace(QLatin1Char('*'), QLatin1Char('='));
    QByteArray bytes = QByteArray::fromBase64(encoded.toUtf8());
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

QString md5(QString text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QJsonDocument jsonStrToJsonDocument(QString json)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qInfo() << "json error: " << error.errorString();
    return document;
}

QJsonObject jsonStrToJsonObject(QString json)
{
    const QJsonDocument document = jsonStrToJsonDocument(json);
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
