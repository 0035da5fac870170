#pragma once

#include "WAPredicateParserDelegate.h"

#include <QString>

// Turns a predicate tree into the table service's $filter text, e.g.
// (PartitionKey eq 'O''Brien') and (RowKey gt 5).
class WAAzureFilterBuilder : public WAPredicateParserDelegate
{
public:
    // The filter text, or a null string with the failure in `error` (when given).
    static QString filterStringWithPredicate(const WAPredicate::Ptr &predicate, WAError *error = nullptr);

    QString parse(const WAPredicate::Ptr &predicate);
    WAError error() const { return m_error; }

    void writeComparison(quint64 operatorType, const WAExpression::Ptr &left, const WAExpression::Ptr &right) override;
    void writeAnd(const QList<WAPredicate::Ptr> &subpredicates) override;
    void writeOr(const QList<WAPredicate::Ptr> &subpredicates) override;
    void writeNot(const WAPredicate::Ptr &predicate) override;
    void parserFailedWithError(const WAError &error) override { m_error = error; }
    void writeExpression(const WAExpression::Ptr &expression);

private:
    void writeJoined(const QList<WAPredicate::Ptr> &subpredicates, const QString &joiner);

    QString m_string;
    WAError m_error;
};
