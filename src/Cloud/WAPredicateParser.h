#pragma once

#include "WAPredicateParserDelegate.h"

// Dispatches one level of a predicate tree to a delegate.
class WAPredicateParser
{
public:
    static void parse(const WAPredicate::Ptr &predicate, WAPredicateParserDelegate *delegate);
    static void error(const QString &message, qint64 code, WAPredicateParserDelegate *delegate);
};
