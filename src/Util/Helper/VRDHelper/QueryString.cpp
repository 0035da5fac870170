/*
 * Parses a query string into a key-value map, percent-decoding each key and each value on its own.
 */
#include "QueryString.h"

#include "VRDHelper.h"

#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace QueryString {

static std::optional<QString> percentDecoded(const QString &text)
{
    // A % not followed by two hex digits makes the text invalid, so "a%2" is rejected rather than
    // partly decoded.
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (text.contains(badEscape))
        return std::nullopt;
    // A + is not turned into a space.
    return VRDHelper::stringWithUtf8Data(QByteArray::fromPercentEncoding(text.toUtf8()));
}

QHash<QString, QString> dictionaryWithQueryString(const QString &query)
{
    QHash<QString, QString> result;
    const QStringList pieces = query.split(QLatin1Char('&'));
    for (const QString &piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char('='));
        const auto key = percentDecoded(parts.first());
        const auto value = percentDecoded(parts.last());
        if (key && value)
            result.insert(*key, *value);
    }
    return result;
}

} // namespace QueryString
