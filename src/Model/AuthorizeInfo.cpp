/*
 * Builds the token reply from JSON text. initWithString parses the text and sends each text field
 * through stringValue, so an absent or null key leaves that field a null QString.
 */
#include "AuthorizeInfo.h"

#include "HVJSONKit.h"

std::optional<QString> AuthorizeInfo::stringValue(const QJsonObject &dict, const QString &key)
{
    const QJsonValue v = dict.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    return ValueHelper::descriptionOf(v);
}

std::shared_ptr<AuthorizeInfo> AuthorizeInfo::initWithString(const QString &text)
{
    const QJsonValue parsed = HVJSONKit::hv_objectFromJSONString(text);
    // Any parse result other than an object, an array included, gives null rather than an empty
    // reply.
    if (!parsed.isObject())
        return nullptr;
    const QJsonObject dict = parsed.toObject();
    auto info = std::make_shared<AuthorizeInfo>();
    info->access_token = stringValue(dict, QStringLiteral("access_token")).value_or(QString());
    info->refresh_token = stringValue(dict, QStringLiteral("refresh_token")).value_or(QString());
    info->error = stringValue(dict, QStringLiteral("error")).value_or(QString());
    const QJsonValue exp = dict.value(QStringLiteral("expires_in"));
    // expires_in takes a number or numeric text, so "3600" gives 3600; non-numeric text or any
    // other type gives 0.
    info->expires_in = exp.isString() ? exp.toString().toDouble() : exp.toDouble(0);
    return info;
}
