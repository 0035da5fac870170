#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Standard Base64 with "=" padding and no line breaks.
namespace WASimpleBase64 {
QString stringWithBase64EncodedData(const QByteArray &data);
// Nothing when the text is not ASCII, its length is not a multiple of 4 or it holds a character
// outside the alphabet ("=" only as the last one or two).
std::optional<QByteArray> dataWithBase64DecodedString(const QString &text);
} // namespace WASimpleBase64
