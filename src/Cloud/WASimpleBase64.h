#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Standard Base64 with "=" padding and no line breaks.
namespace WASimpleBase64 {
QString stringWithBase64EncodedData(const QByteArray &data);
// Nothing when the text is not ASCII or its length is not a multiple of 4. A character outside
// the alphabet counts as 63, as the storage key reader always did.
std::optional<QByteArray> dataWithBase64DecodedString(const QString &text);
} // namespace WASimpleBase64
