#pragma once

#include "WAError.h"
#include "WAPredicate.h"
#include "WAResultContinuation.h"

#include <QString>

#include <memory>

// One query of a table's entities: by keys, by filter, in pages.
class WATableFetchRequest
{
public:
    using Ptr = std::shared_ptr<WATableFetchRequest>;

    static Ptr fetchRequestForTable(const QString &tableName) { return std::make_shared<WATableFetchRequest>(tableName); }
    // With the filter made from the predicate; nullptr (and the failure in `error`) when it
    // cannot be expressed.
    static Ptr fetchRequestForTable(const QString &tableName, const WAPredicate::Ptr &predicate,
                                    WAError *error = nullptr);
    explicit WATableFetchRequest(const QString &tableName)
        : m_tableName(tableName)
    {
    }

    QString tableName() const { return m_tableName; }
    // The query's address relative to the table service.
    QString endpoint() const;

    QString partitionKey;
    QString rowKey;
    QString filter;
    qint64 topRows = 0; // 0: no limit sent
    WAResultContinuation::Ptr resultContinuation;

private:
    QString m_tableName;
};
