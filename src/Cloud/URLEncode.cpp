/*
 * Escaping helpers built on QUrl. The path form escapes each "/"-separated piece and keeps the
 * separators, so "a//b" keeps its empty segment.
 */
#include "URLEncode.h"

#include <QStringList>
#include <QUrl>

namespace URLEncode {

QString URLEncode(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString URLEncodePath(const QString &text)
{
    QStringList segments = text.split(QLatin1Char('/'));
    for (QString &segment : segments)
        segment = URLEncode(segment);
    return segments.join(QLatin1Char('/'));
}

QString URLDecode(const QString &text)
{
    QString plus = text;
    // Done before percent decoding, so an escaped "%2B" still decodes to a literal "+".
    plus.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(plus.toUtf8());
}

} // namespace URLEncode
