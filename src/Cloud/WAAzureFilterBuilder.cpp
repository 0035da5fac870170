/*
 * Builds the table service's $filter text by letting WAPredicateParser walk the predicate tree and
 * call back into this builder's write methods, which all append to one shared string. Operator
 * types 0 to 5 map to lt, le, gt, ge, eq and ne. And and or wrap each subpredicate in parentheses,
 * and not wraps its one predicate. Any failure is kept in m_error, and parse then returns a null
 * string instead of the partial text.
 */
#include "WAAzureFilterBuilder.h"

#include "WAPredicateParser.h"

#include <QDateTime>

QString WAAzureFilterBuilder::filterStringWithPredicate(const WAPredicate::Ptr &predicate, WAError *error)
{
    // A fresh builder for each call, so text and errors from earlier calls never carry over.
    WAAzureFilterBuilder builder;
    const QString filter = builder.parse(predicate);
    // The builder's error is copied whether or not parsing failed.
    if (error)
        *error = builder.error();
    return filter;
}

QString WAAzureFilterBuilder::parse(const WAPredicate::Ptr &predicate)
{
    m_string.reserve(1000);
    WAPredicateParser::parse(predicate, this);
    // Partial text is dropped whenever an error was recorded during the walk.
    return m_error ? QString() : m_string;
}

void WAAzureFilterBuilder::writeComparison(quint64 operatorType, const WAExpression::Ptr &left,
                                           const WAExpression::Ptr &right)
{
    static const char *const kOperators[] = {" lt ", " le ", " gt ", " ge ", " eq ", " ne "};
    // The operator type indexes kOperators directly, e.g. 4 gives " eq ", so values above 5 are
    // refused before indexing.
    if (operatorType > 5) {
        m_error = WAError(WACloudStorageErrorDomain, -1, QStringLiteral("Unsupported operator type %1").arg(operatorType));
        return;
    }
    writeExpression(left);
    m_string += QLatin1String(kOperators[operatorType]);
    writeExpression(right);
}

void WAAzureFilterBuilder::writeExpression(const WAExpression::Ptr &expression)
{
    // A null expression is treated as a function, so it ends in the unsupported-expression error.
    const quint32 type = expression ? expression->expressionType() : quint32(WAExpression::Function);
    if (type == WAExpression::KeyPath) {
        m_string += expression->keyPath();
        return;
    }
    if (type != WAExpression::ConstantValue) {
        m_error = WAError(WACloudStorageErrorDomain, -1, QStringLiteral("Unsupported expression type %1").arg(type));
        return;
    }
    const QVariant value = expression->constantValue();
    switch (value.typeId()) {
    case QMetaType::QString:
        // Quotes inside a string are doubled, e.g. O'Brien becomes 'O''Brien'.
        m_string += QLatin1Char('\'') + value.toString().replace(QLatin1Char('\''), QLatin1String("''"))
            + QLatin1Char('\'');
        break;
    case QMetaType::QDateTime:
        // The time is written as local time with milliseconds and no zone suffix.
        m_string += QLatin1Char('\'') + value.toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
            + QLatin1Char('\'');
        break;
    default:
        if (!value.isValid()) {
            m_error = WAError(WACloudStorageErrorDomain, -1, QStringLiteral("Constant expression without value"));
            return;
        }
        // Other types, such as numbers, are written unquoted through QVariant::toString, e.g. 5
        // gives 5.
        m_string += value.toString();
    }
}

void WAAzureFilterBuilder::writeJoined(const QList<WAPredicate::Ptr> &subpredicates, const QString &joiner)
{
    for (qsizetype i = 0; i < subpredicates.size(); ++i) {
        if (i > 0)
            m_string += joiner;
        m_string += QLatin1Char('(');
        WAPredicateParser::parse(subpredicates[i], this);
        m_string += QLatin1Char(')');
        // The closing parenthesis is appended before the check, and the loop stops at the first
        // subpredicate that failed.
        if (m_error)
            return;
    }
}

void WAAzureFilterBuilder::writeAnd(const QList<WAPredicate::Ptr> &subpredicates)
{
    writeJoined(subpredicates, QStringLiteral(" and "));
}

void WAAzureFilterBuilder::writeOr(const QList<WAPredicate::Ptr> &subpredicates)
{
    writeJoined(subpredicates, QStringLiteral(" or "));
}

void WAAzureFilterBuilder::writeNot(const WAPredicate::Ptr &predicate)
{
    m_string += QLatin1String("not (");
    WAPredicateParser::parse(predicate, this);
    m_string += QLatin1Char(')');
}
