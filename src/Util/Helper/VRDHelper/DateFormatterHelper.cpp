/*
 * Formats and parses dates in fixed patterns. Both directions use the C locale, so digits and
 * field order do not follow the user's language, and both work in local time.
 */
#include "DateFormatterHelper.h"

#include <QLocale>

namespace DateFormatterHelper {

QString DateFormatter::stringFromDate(const QDateTime &date) const
{
    return QLocale::c().toString(date.toLocalTime(), m_format);
}

QDateTime DateFormatter::dateFromString(const QString &text) const
{
    QDateTime date = QLocale::c().toDateTime(text, m_format);
    date.setTimeSpec(Qt::LocalTime);
    return date;
}

const DateFormatter &sharedDateFormatter()
{
    static const DateFormatter formatter(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return formatter;
}

const DateFormatter &uploadedDateFormatter()
{
    static const DateFormatter formatter(QStringLiteral("MM-dd HH:mm"));
    return formatter;
}

QString readableServiceTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The ISO form is tried first and the shared format second. When both fail, the original
    // untrimmed text is returned.
    QDateTime date = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!date.isValid())
        date = sharedDateFormatter().dateFromString(trimmed);
    return date.isValid() ? sharedDateFormatter().stringFromDate(date) : text;
}

} // namespace DateFormatterHelper
