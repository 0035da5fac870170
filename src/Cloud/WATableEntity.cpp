/*
 * Holds one table entity. The constructor lifts the key properties and the time stamp out of the
 * shared dictionary into fields, so afterwards the dictionary holds only the other properties.
 * propertyString writes those after the keys as Atom elements. endpoint and keyLiteral build the
 * entity's address, and WATableFetchRequest also uses keyLiteral for its key selectors.
 */
#include "WATableEntity.h"

#include "URLEncode.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimeZone>

WATableEntity::Ptr WATableEntity::createEntityForTable(const QString &tableName)
{
    return std::make_shared<WATableEntity>(std::make_shared<QVariantMap>(), tableName);
}

// "2016-03-01T14:05:09.1234567Z" as UTC; another form gives no date.
static QDateTime serviceTime(const QString &text)
{
    // Exactly seven fraction digits are required, and only the first three become milliseconds:
    // ".1234567" adds 123 ms.
    static const QRegularExpression form(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\\.(\\d{7})Z$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    QDateTime time = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!time.isValid())
        return {};
    // The parsed time starts out as local time; setting UTC keeps the clock reading and marks it
    // as UTC.
    time.setTimeZone(QTimeZone::utc());
    return time.addMSecs(match.captured(2).left(3).toInt());
}

// A null dictionary is replaced by a new empty one, so the other methods never meet a null
// m_dictionary.
WATableEntity::WATableEntity(const Dictionary &dictionary, const QString &tableName)
    : m_dictionary(dictionary ? dictionary : std::make_shared<QVariantMap>())
    , m_tableName(tableName)
{
    m_partitionKey = m_dictionary->value(QStringLiteral("PartitionKey")).toString();
    m_rowKey = m_dictionary->value(QStringLiteral("RowKey")).toString();
    // An unreadable Timestamp leaves an invalid date, while a missing one leaves the
    // default-constructed date.
    if (m_dictionary->contains(QStringLiteral("Timestamp")))
        m_timeStamp = serviceTime(m_dictionary->value(QStringLiteral("Timestamp")).toString());
    // The removals run even when the entries are absent, and the caller's dictionary, being
    // shared, loses them too.
    m_dictionary->remove(QStringLiteral("PartitionKey"));
    m_dictionary->remove(QStringLiteral("RowKey"));
    m_dictionary->remove(QStringLiteral("Timestamp"));
}

QString WATableEntity::propertyString() const
{
    if (m_partitionKey.isEmpty() || m_rowKey.isEmpty())
        return {};
    // Values are text inside the entry, never markup.
    QString properties = QStringLiteral("<d:PartitionKey>%1</d:PartitionKey><d:RowKey>%2</d:RowKey>")
                             .arg(m_partitionKey.toHtmlEscaped(), m_rowKey.toHtmlEscaped());
    // The remaining properties follow in the map's key order, each value written as text from
    // QVariant::toString.
    for (auto it = m_dictionary->constBegin(); it != m_dictionary->constEnd(); ++it)
        properties += QStringLiteral("<d:%1>%2</d:%1>").arg(it.key(), it.value().toString().toHtmlEscaped());
    return properties;
}

QString WATableEntity::keyLiteral(const QString &key)
{
    // For example, a'b becomes a''b before URL encoding.
    return URLEncode::URLEncode(QString(key).replace(QLatin1Char('\''), QLatin1String("''")));
}

QString WATableEntity::endpoint() const
{
    if (m_tableName.isEmpty() || m_partitionKey.isEmpty() || m_rowKey.isEmpty())
        return {};
    return URLEncode::URLEncode(m_tableName)
        + QStringLiteral("(PartitionKey='%1',RowKey='%2')").arg(keyLiteral(m_partitionKey), keyLiteral(m_rowKey));
}

QString WATableEntity::description() const
{
    QString values;
    // QDebug writes the map into the string, and trimmed drops the space QDebug adds after it.
    QDebug(&values) << *m_dictionary;
    return QStringLiteral("TableEntity { partitionKey = %1, row = %2, timeStamp = %3, values = %4 }")
        .arg(m_partitionKey, m_rowKey, m_timeStamp.toString(Qt::ISODateWithMs), values.trimmed());
}
