#pragma once

#include <memory>

// A filter condition: comparisons and and/or/not compounds of them (WAComparisonPredicate,
// WACompoundPredicate). A plain WAPredicate is a condition of another kind, such as a constant
// truth value, which table filters cannot express.
class WAPredicate
{
public:
    using Ptr = std::shared_ptr<const WAPredicate>;

    enum Kind { Other, Comparison, Compound };

    static Ptr predicateWithValue(bool value) { return std::make_shared<WAPredicate>(value); }

    explicit WAPredicate(bool value = true)
        : m_value(value)
    {
    }
    virtual ~WAPredicate() = default;

    virtual Kind kind() const { return Other; }
    bool value() const { return m_value; }

private:
    bool m_value;
};
