#pragma once

#include <QString>

#include <memory>

// Where a listing or query goes on: the marker of a blob, container or queue listing, the next
// table of a table listing, or the next partition and row keys of an entity query.
class WAResultContinuation
{
public:
    using Ptr = std::shared_ptr<const WAResultContinuation>;

    enum Type : qint32 {
        None = 0,
        Marker = 1,     // blob and queue listings
        Container = 3,  // container listing
        Table = 4,      // table listing
        Entity = 5,     // entity query
    };

    WAResultContinuation() = default;
    WAResultContinuation(const QString &nextPartitionKey, const QString &nextRowKey, const QString &nextTableKey,
                         const QString &nextMarker, qint32 continuationType);

    static Ptr initWithNextParitionKey(const QString &nextPartitionKey, const QString &nextRowKey);
    static Ptr initWithNextTableKey(const QString &nextTableKey);
    static Ptr initWithContainerMarker(const QString &nextMarker, qint32 continuationType);

    QString nextPartitionKey() const { return m_nextPartitionKey; }
    QString nextRowKey() const { return m_nextRowKey; }
    QString nextTableKey() const { return m_nextTableKey; }
    QString nextMarker() const { return m_nextMarker; }
    qint32 continuationType() const { return m_continuationType; }

    // Table keys only; a listing marker is not consulted.
    bool hasContinuation() const;

private:
    QString m_nextPartitionKey;
    QString m_nextRowKey;
    QString m_nextTableKey;
    QString m_nextMarker;
    qint32 m_continuationType = None;
};
