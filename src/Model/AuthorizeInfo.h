#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

// The OAuth 2 token reply.
class AuthorizeInfo
{
public:
    // Nothing when the text is not a JSON object.
    static std::shared_ptr<AuthorizeInfo> initWithString(const QString &text);
    // Null gives nothing, a number its decimal text, a text unchanged.
    static std::optional<QString> stringValue(const QJsonObject &dict, const QString &key);

    // An absent value is a null QString.
    QString access_token;
    QString refresh_token;
    QString error;
    double expires_in = 0;
};
