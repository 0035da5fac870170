#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// JSON in and out. Parsing yields the top-level object or array, or Undefined when the input
// is not JSON (top-level scalars are not accepted).
namespace HVJSONKit {
QJsonValue hv_objectFromJSONString(const QString &text);
QJsonValue hv_objectFromJSONData(const QByteArray &data);
QByteArray hv_JSONData(const QJsonValue &objectOrArray);
QString hv_JSONString(const QJsonValue &objectOrArray);
} // namespace HVJSONKit

// Type-safe readers of reply dictionaries.
namespace ValueHelper {
// A number as its decimal text, a text unchanged, anything else (missing, null, other) "0".
QString vrd_numberValueForKey(const QJsonObject &dict, const QString &key);
// A text unchanged, missing or null "", any other value its description.
QString vrd_stringValueForKey(const QJsonObject &dict, const QString &key);
// The value only when it has that type; Undefined-equivalent (empty + false) otherwise.
bool vrd_arrayValueForKey(const QJsonObject &dict, const QString &key, QJsonArray *out);
bool vrd_dictValueForKey(const QJsonObject &dict, const QString &key, QJsonObject *out);
QJsonArray vrd_arrayValueForKey(const QJsonObject &dict, const QString &key);
QJsonObject vrd_dictValueForKey(const QJsonObject &dict, const QString &key);
// The description text of a JSON value as the phone prints it (numbers without trailing zeros,
// booleans 1/0).
QString descriptionOf(const QJsonValue &value);
// The truth of a text as the service's flags have always been read: after white space, a sign
// and zeros it starts with Y, T or a digit 1-9 ("yes", "true", "1"; not "no", "0", "false").
bool boolValueOfText(const QString &text);
// A boolean as it is, a number when not 0, a text as above; anything else false.
bool boolValueOf(const QJsonValue &value);
} // namespace ValueHelper
