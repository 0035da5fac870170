#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// One entity of a table: its keys, the service's time stamp and every other property. The
// property dictionary handed in is shared with the caller, not copied.
class WATableEntity
{
public:
    using Ptr = std::shared_ptr<WATableEntity>;
    using Dictionary = std::shared_ptr<QVariantMap>;

    static Ptr createEntityForTable(const QString &tableName);
    // Takes the keys and "Timestamp" out of the dictionary.
    WATableEntity(const Dictionary &dictionary, const QString &tableName);

    QString tableName() const { return m_tableName; }
    QString partitionKey() const { return m_partitionKey; }
    void setPartitionKey(const QString &key) { m_partitionKey = key; }
    QString rowKey() const { return m_rowKey; }
    void setRowKey(const QString &key) { m_rowKey = key; }
    QDateTime timeStamp() const { return m_timeStamp; }

    QStringList keys() const { return m_dictionary->keys(); }
    QVariant objectForKey(const QString &key) const { return m_dictionary->value(key); }
    void setObject(const QVariant &value, const QString &key) { m_dictionary->insert(key, value); }

    // The Atom properties of the entity; a null string without both keys.
    QString propertyString() const;
    // "<table>(PartitionKey='..',RowKey='..')"; a null string without table name or keys.
    QString endpoint() const;
    QString description() const;
    // A key inside an address's quotes: quotes doubled as the query syntax wants, then escaped.
    static QString keyLiteral(const QString &key);

private:
    Dictionary m_dictionary;
    QString m_tableName;
    QString m_partitionKey;
    QString m_rowKey;
    QDateTime m_timeStamp;
};
