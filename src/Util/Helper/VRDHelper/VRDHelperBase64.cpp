/*
 * Converts between text, bytes and Base64. The String variants go through UTF-8, decoding rejects
 * the whole input on any error, and text results must also be valid UTF-8.
 */
#include "VRDHelper.h"

#include <QStringDecoder>

std::optional<QString> VRDHelper::stringWithUtf8Data(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString VRDHelper::encodeByBase64StringWithString(const QString &text)
{
    return encodeByBase64StringWithData(text.toUtf8());
}

QString VRDHelper::encodeByBase64StringWithData(const QByteArray &data)
{
    // Base64 output is pure ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(data.toBase64());
}

std::optional<QByteArray> VRDHelper::decodeByBase64DataWithString(const QString &base64)
{
    return decodeByBase64DataWithData(base64.toUtf8());
}

std::optional<QByteArray> VRDHelper::decodeByBase64DataWithData(const QByteArray &base64)
{
    // A character outside the alphabet fails the whole decode rather than being skipped.
    auto result = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<QString> VRDHelper::decodeByBase64StringWithString(const QString &base64)
{
    return decodeByBase64StringWithData(base64.toUtf8());
}

std::optional<QString> VRDHelper::decodeByBase64StringWithData(const QByteArray &base64)
{
    const auto bytes = decodeByBase64DataWithData(base64);
    if (!bytes)
        return std::nullopt;
    return stringWithUtf8Data(*bytes);
}
