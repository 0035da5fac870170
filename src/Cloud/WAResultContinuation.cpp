/*
 * Builds continuation tokens for paged listings and queries. The constructor stores all four keys
 * and a type, and each factory fills only the fields of its own kind, so every other field stays a
 * null string.
 */
#include "WAResultContinuation.h"

WAResultContinuation::WAResultContinuation(const QString &nextPartitionKey, const QString &nextRowKey,
                                           const QString &nextTableKey, const QString &nextMarker,
                                           qint32 continuationType)
    : m_nextPartitionKey(nextPartitionKey)
    , m_nextRowKey(nextRowKey)
    , m_nextTableKey(nextTableKey)
    , m_nextMarker(nextMarker)
    , m_continuationType(continuationType)
{
}

WAResultContinuation::Ptr WAResultContinuation::initWithNextParitionKey(const QString &nextPartitionKey,
                                                                        const QString &nextRowKey)
{
    // An entity token always carries the Entity type, whichever keys are given.
    return std::make_shared<WAResultContinuation>(nextPartitionKey, nextRowKey, QString(), QString(), Entity);
}

WAResultContinuation::Ptr WAResultContinuation::initWithNextTableKey(const QString &nextTableKey)
{
    return std::make_shared<WAResultContinuation>(QString(), QString(), nextTableKey, QString(), Table);
}

WAResultContinuation::Ptr WAResultContinuation::initWithContainerMarker(const QString &nextMarker,
                                                                        qint32 continuationType)
{
    // The caller picks the type here, for example Marker for blob and queue listings or Container
    // for a container listing.
    return std::make_shared<WAResultContinuation>(QString(), QString(), QString(), nextMarker, continuationType);
}

bool WAResultContinuation::hasContinuation() const
{
    // Any one of the three keys being non-empty is enough, so a partition key with an empty row
    // key still counts as a continuation.
    return !m_nextPartitionKey.isEmpty() || !m_nextRowKey.isEmpty() || !m_nextTableKey.isEmpty();
}
