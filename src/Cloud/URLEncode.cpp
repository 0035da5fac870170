#include "URLEncode.h"

#include <QUrl>

namespace URLEncode {

QString URLEncode(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString URLDecode(const QString &text)
{
    QString plus = text;
    plus.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(plus.toUtf8());
}

} // namespace URLEncode
