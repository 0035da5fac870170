/*
 * Wraps Qt's JSON parser and writer and reads typed values out of reply objects. Parsing and
 * writing deal only in top-level objects and arrays. The ValueHelper readers turn values into text
 * through descriptionOf, which prints numbers through numberText, and they read flags through
 * boolValueOf, which hands texts to boolValueOfText.
 */
#include "HVJSONKit.h"

#include <QJsonDocument>
#include <QVariant>

#include <cmath>

namespace HVJSONKit {

QJsonValue hv_objectFromJSONData(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue hv_objectFromJSONString(const QString &text)
{
    return hv_objectFromJSONData(text.toUtf8());
}

QByteArray hv_JSONData(const QJsonValue &objectOrArray)
{
    if (objectOrArray.isObject())
        return QJsonDocument(objectOrArray.toObject()).toJson(QJsonDocument::Compact);
    if (objectOrArray.isArray())
        return QJsonDocument(objectOrArray.toArray()).toJson(QJsonDocument::Compact);
    // A scalar or Undefined gives an empty byte array.
    return {};
}

QString hv_JSONString(const QJsonValue &objectOrArray)
{
    return QString::fromUtf8(hv_JSONData(objectOrArray));
}

} // namespace HVJSONKit

namespace ValueHelper {

static QString numberText(const QJsonValue &v)
{
    // An integer in the reply (a 64-bit id, say) is printed exactly, however large.
    const QVariant exact = v.toVariant();
    // When Qt holds the number as a 64-bit integer, it is printed from that integer and never goes
    // through a double.
    if (exact.typeId() == QMetaType::LongLong)
        return QString::number(exact.toLongLong());
    const double d = v.toDouble();
    // Whole doubles below 9e15 in magnitude print without a fraction, so 3.0 gives 3. Other values
    // get 15 significant digits: 0.1 gives 0.1 and 1e20 gives 1e+20.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
        return QString::number(v.toInteger(qint64(d)));
    return QString::number(d, 'g', 15);
}

QString descriptionOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value);
    case QJsonValue::Bool:
        // Null and undefined fall to the default case and give an empty text.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Array:
        return HVJSONKit::hv_JSONString(value);
    case QJsonValue::Object:
        return HVJSONKit::hv_JSONString(value);
    default:
        return QString();
    }
}

QString vrd_numberValueForKey(const QJsonObject &dict, const QString &key)
{
    const QJsonValue v = dict.value(key);
    // A string is returned as it stands and is not checked for being a number.
    if (v.isDouble() || v.isBool() || v.isString())
        return descriptionOf(v);
    return QStringLiteral("0");
}

QString vrd_stringValueForKey(const QJsonObject &dict, const QString &key)
{
    const QJsonValue v = dict.value(key);
    // A non-null empty string, so isNull on the result is false.
    if (v.isUndefined() || v.isNull())
        return QString(QLatin1String(""));
    return descriptionOf(v);
}

bool vrd_arrayValueForKey(const QJsonObject &dict, const QString &key, QJsonArray *out)
{
    const QJsonValue v = dict.value(key);
    if (!v.isArray())
        return false;
    if (out)
        *out = v.toArray();
    return true;
}

bool vrd_dictValueForKey(const QJsonObject &dict, const QString &key, QJsonObject *out)
{
    const QJsonValue v = dict.value(key);
    if (!v.isObject())
        return false;
    if (out)
        *out = v.toObject();
    return true;
}

QJsonArray vrd_arrayValueForKey(const QJsonObject &dict, const QString &key)
{
    // toArray and toObject give an empty result for a missing value or one of another type.
    return dict.value(key).toArray();
}

QJsonObject vrd_dictValueForKey(const QJsonObject &dict, const QString &key)
{
    return dict.value(key).toObject();
}

bool boolValueOfText(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text.at(i).isSpace())
        ++i;
    // One sign is skipped, then any zeros: "  -007" reaches 7 and is true; "+000" runs out and is
    // false; "no" stops at n and is false.
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    while (i < n && text.at(i) == u'0')
        ++i;
    return i < n && QStringLiteral("YyTt123456789").contains(text.at(i));
}

bool boolValueOf(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    // Any non-zero number is true, 0.5 as well as 1.
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString())
        return boolValueOfText(value.toString());
    return false;
}

} // namespace ValueHelper
