/*
 * Joins ordered subpredicates under Not, And or Or, reported as the Compound kind. The list is
 * stored as given, with no check on its length or on the type code.
 */
#pragma once

#include "WAPredicate.h"

#include <QList>

// not (first subpredicate), and, or of ordered subpredicates.
class WACompoundPredicate : public WAPredicate
{
public:
    enum Type : quint64 { Not = 0, And = 1, Or = 2 };

    static Ptr andPredicateWithSubpredicates(const QList<WAPredicate::Ptr> &list)
    {
        return std::make_shared<WACompoundPredicate>(And, list);
    }
    static Ptr orPredicateWithSubpredicates(const QList<WAPredicate::Ptr> &list)
    {
        return std::make_shared<WACompoundPredicate>(Or, list);
    }
    // Not takes a single predicate, so it is wrapped in a one-element list.
    static Ptr notPredicateWithSubpredicate(const WAPredicate::Ptr &predicate)
    {
        return std::make_shared<WACompoundPredicate>(Not, QList<WAPredicate::Ptr>{predicate});
    }

    WACompoundPredicate(quint64 type, const QList<WAPredicate::Ptr> &subpredicates)
        : m_type(type)
        , m_subpredicates(subpredicates)
    {
    }

    Kind kind() const override { return Compound; }
    // Returns the raw code; compare it against Type's values 0, 1 or 2.
    quint64 compoundPredicateType() const { return m_type; }
    QList<WAPredicate::Ptr> subpredicates() const { return m_subpredicates; }

private:
    quint64 m_type;
    QList<WAPredicate::Ptr> m_subpredicates;
};
