/*
 * Builds table queries. The predicate overload turns a predicate into a filter string, and
 * endpoint joins the table name, the key selector and the query options into the address relative
 * to the table service. Both log what they produce to lcCloud.
 */
#include "WATableFetchRequest.h"

#include "URLEncode.h"
#include "WAAzureFilterBuilder.h"
#include "WATableEntity.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

WATableFetchRequest::Ptr WATableFetchRequest::fetchRequestForTable(const QString &tableName,
                                                                   const WAPredicate::Ptr &predicate, WAError *error)
{
    const QString filter = WAAzureFilterBuilder::filterStringWithPredicate(predicate, error);
    // A null filter means the builder failed. An empty but non-null filter still makes a request,
    // and endpoint then leaves out $filter.
    if (filter.isNull())
        return nullptr;
    qCInfo(lcCloud).noquote() << "Filter=" + filter;
    auto request = fetchRequestForTable(tableName);
    request->filter = filter;
    return request;
}

QString WATableFetchRequest::endpoint() const
{
    QString endpoint = URLEncode::URLEncode(m_tableName);
    // Both keys address one entity and one key alone selects by that key. With neither, the empty
    // parentheses are appended, so table t gives "t()".
    if (!partitionKey.isEmpty() && !rowKey.isEmpty())
        endpoint += QStringLiteral("(PartitionKey='%1',RowKey='%2')").arg(WATableEntity::keyLiteral(partitionKey), WATableEntity::keyLiteral(rowKey));
    else if (!partitionKey.isEmpty())
        endpoint += QStringLiteral("(PartitionKey='%1')").arg(WATableEntity::keyLiteral(partitionKey));
    else if (!rowKey.isEmpty())
        endpoint += QStringLiteral("(RowKey='%1')").arg(WATableEntity::keyLiteral(rowKey));
    else
        endpoint += QStringLiteral("()");
    QStringList options;
    if (!filter.isEmpty())
        options << QStringLiteral("$filter=") + URLEncode::URLEncode(filter);
    if (topRows)
        options << QStringLiteral("$top=%1").arg(topRows);
    // Both continuation keys are sent whenever a continuation is set, even if one of them is
    // empty.
    if (resultContinuation) {
        options << QStringLiteral("NextPartitionKey=%1&NextRowKey=%2")
                       .arg(URLEncode::URLEncode(resultContinuation->nextPartitionKey()),
                            URLEncode::URLEncode(resultContinuation->nextRowKey()));
    }
    // For example, table t with a filter and topRows 10 gives "t()?$filter=<escaped
    // filter>&$top=10".
    if (!options.isEmpty())
        endpoint += QLatin1Char('?') + options.join(QLatin1Char('&'));
    qCInfo(lcCloud).noquote() << "endpoint = " + endpoint;
    return endpoint;
}
