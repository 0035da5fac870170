#pragma once

#include <QDateTime>
#include <QString>

namespace DateFormatterHelper {

// A fixed date format in the device's local time zone. Immutable, so one instance serves
// every thread.
class DateFormatter
{
public:
    explicit DateFormatter(const QString &format) : m_format(format) {}
    QString dateFormat() const { return m_format; }
    QString stringFromDate(const QDateTime &date) const;
    // Invalid when the text does not fit the format.
    QDateTime dateFromString(const QString &text) const;

private:
    QString m_format;
};

// "yyyy-MM-dd HH:mm:ss"
const DateFormatter &sharedDateFormatter();
// "MM-dd HH:mm", the uploaded-files list.
const DateFormatter &uploadedDateFormatter();

// A time the service sent (ISO 8601, "2026-12-14T05:42:11", with or without its offset) as
// the lists show times: local, by sharedDateFormatter(). A text that is no such time is
// given back as it came.
QString readableServiceTime(const QString &text);

} // namespace DateFormatterHelper
