/*
 * Describes one comparison of two WAExpression operands under an operator code, reported as the
 * Comparison kind. The static helpers build it either from two expressions or, in the common case,
 * from a key path and a constant.
 */
#pragma once

#include "WAExpression.h"
#include "WAPredicate.h"

// left <operator> right.
class WAComparisonPredicate : public WAPredicate
{
public:
    // Codes run from 0 to 10, then jump to 99 and 100. The code is kept as a plain quint64, so any
    // number passes through unchecked.
    enum OperatorType : quint64 {
        LessThan = 0,
        LessThanOrEqualTo = 1,
        GreaterThan = 2,
        GreaterThanOrEqualTo = 3,
        EqualTo = 4,
        NotEqualTo = 5,
        Matches = 6,
        Like = 7,
        BeginsWith = 8,
        EndsWith = 9,
        In = 10,
        Contains = 99,
        Between = 100,
    };

    static Ptr predicateWithLeftExpression(const WAExpression::Ptr &left, const WAExpression::Ptr &right,
                                           quint64 type)
    {
        return std::make_shared<WAComparisonPredicate>(left, right, type);
    }
    // keyPath <type> constant, the common case.
    static Ptr predicate(const QString &keyPath, quint64 type, const QVariant &constant)
    {
        return predicateWithLeftExpression(WAExpression::expressionForKeyPath(keyPath),
                                           WAExpression::expressionForConstantValue(constant), type);
    }

    WAComparisonPredicate(const WAExpression::Ptr &left, const WAExpression::Ptr &right, quint64 type)
        : m_left(left)
        , m_right(right)
        , m_type(type)
    {
    }

    Kind kind() const override { return Comparison; }
    WAExpression::Ptr leftExpression() const { return m_left; }
    WAExpression::Ptr rightExpression() const { return m_right; }
    quint64 predicateOperatorType() const { return m_type; }

private:
    WAExpression::Ptr m_left;
    WAExpression::Ptr m_right;
    quint64 m_type;
};
