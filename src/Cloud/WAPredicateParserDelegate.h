/*
 * Interface that a predicate walk writes into. Compound nodes arrive with their children not yet
 * walked, so going deeper is up to the implementation. Errors are ignored unless
 * parserFailedWithError is overridden.
 */
#pragma once

#include "WAError.h"
#include "WAExpression.h"
#include "WAPredicate.h"

#include <QList>

// Receives one level of a predicate walk (WAPredicateParser).
class WAPredicateParserDelegate
{
public:
    virtual ~WAPredicateParserDelegate() = default;
    virtual void writeComparison(quint64 operatorType, const WAExpression::Ptr &left, const WAExpression::Ptr &right) = 0;
    virtual void writeAnd(const QList<WAPredicate::Ptr> &subpredicates) = 0;
    virtual void writeOr(const QList<WAPredicate::Ptr> &subpredicates) = 0;
    virtual void writeNot(const WAPredicate::Ptr &predicate) = 0;
    virtual void parserFailedWithError(const WAError &) {}
};
