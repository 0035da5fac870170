/*
 * Looks at the top node of a predicate and calls the matching delegate method with its parts.
 * Comparisons pass their operator and both sides, and and/or pass their whole child list. A not
 * node passes its first child only. A null or plain predicate is reported to the delegate as an
 * error with code 1.
 */
#include "WAPredicateParser.h"

#include "WAComparisonPredicate.h"
#include "WACompoundPredicate.h"

void WAPredicateParser::parse(const WAPredicate::Ptr &predicate, WAPredicateParserDelegate *delegate)
{
    if (predicate && predicate->kind() == WAPredicate::Comparison) {
        // The static cast relies on kind() answering Comparison only for a comparison predicate,
        // and likewise for Compound below.
        const auto *comparison = static_cast<const WAComparisonPredicate *>(predicate.get());
        delegate->writeComparison(comparison->predicateOperatorType(), comparison->leftExpression(),
                                  comparison->rightExpression());
        return;
    }
    if (predicate && predicate->kind() == WAPredicate::Compound) {
        const auto *compound = static_cast<const WACompoundPredicate *>(predicate.get());
        switch (compound->compoundPredicateType()) {
        case WACompoundPredicate::Not:
            // A not node with no children is an error. With several children, only the first is
            // written and the rest are ignored.
            if (compound->subpredicates().isEmpty())
                error(QStringLiteral("Not predicate without subpredicate"), 1, delegate);
            else
                delegate->writeNot(compound->subpredicates().first());
            return;
        case WACompoundPredicate::And:
            // The list goes to the delegate as it is, empty or not. Deciding what an empty and or
            // or means is up to the delegate.
            delegate->writeAnd(compound->subpredicates());
            return;
        case WACompoundPredicate::Or:
            delegate->writeOr(compound->subpredicates());
            return;
        default:
            return; // another compound kind writes nothing
        }
    }
    error(QStringLiteral("Unexpected predicate class"), 1, delegate);
}

void WAPredicateParser::error(const QString &message, qint64 code, WAPredicateParserDelegate *delegate)
{
    // Every parser error uses the storage error domain, and the message becomes the error's
    // description.
    delegate->parserFailedWithError(WAError(WACloudStorageErrorDomain, code, message));
}
