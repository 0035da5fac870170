/*
 * Checks the table-filter text that WAAzureFilterBuilder writes for predicate trees. filters runs
 * each row of filters_data through filterStringWithPredicate and compares the text, whether it is
 * null, and the error's description and domain. A null expected string marks a row that has to
 * fail, and its error column holds the exact message. failureStopsTheWalk subclasses the builder
 * to count writeComparison calls.
 */
#include "WAAzureFilterBuilder.h"
#include "WAComparisonPredicate.h"
#include "WACompoundPredicate.h"

#include <QTest>

using P = WAPredicate::Ptr;

// The operator numbers used in the rows are 0 lt, 1 le, 2 gt, 3 ge, 4 eq and 5 ne; 7 (Like) and 99
// (Contains) fail.
static P cmp(const QString &key, quint64 op, const QVariant &value)
{
    return WAComparisonPredicate::predicate(key, op, value);
}

class TestCloudFilter : public QObject
{
    Q_OBJECT
private slots:
    void filters_data()
    {
        QTest::addColumn<P>("predicate");
        QTest::addColumn<QString>("expected"); // null: fails
        QTest::addColumn<QString>("error");

        // The apostrophe in "O'Brien" is doubled inside the quoted value.
        const P pk = cmp("PartitionKey", WAComparisonPredicate::EqualTo, QString("O'Brien"));
        const P rk = cmp("RowKey", WAComparisonPredicate::GreaterThan, 5);
        // A lone comparison has no parentheses; a compound wraps each of its members in
        // parentheses.
        QTest::newRow("single comparison, no parentheses") << rk << "RowKey gt 5" << "";
        QTest::newRow("and, quotes doubled")
            << WACompoundPredicate::andPredicateWithSubpredicates({pk, rk})
            << "(PartitionKey eq 'O''Brien') and (RowKey gt 5)" << "";
        QTest::newRow("every operator")
            << WACompoundPredicate::orPredicateWithSubpredicates(
                   {cmp("a", 0, 1), cmp("b", 1, 2.5), cmp("c", 2, 3), cmp("d", 3, 4), cmp("e", 5, QString("''"))})
            << "(a lt 1) or (b le 2.5) or (c gt 3) or (d ge 4) or (e ne '''''')" << "";
        QTest::newRow("nested and not")
            << WACompoundPredicate::orPredicateWithSubpredicates(
                   {WACompoundPredicate::andPredicateWithSubpredicates({rk, rk}),
                    WACompoundPredicate::notPredicateWithSubpredicate(rk)})
            << "((RowKey gt 5) and (RowKey gt 5)) or (not (RowKey gt 5))" << "";
        QTest::newRow("key path on both sides, never quoted")
            << WAComparisonPredicate::predicateWithLeftExpression(WAExpression::expressionForKeyPath("a"),
                                                                  WAExpression::expressionForKeyPath("b"), 4)
            << "a eq b" << "";
        // The date is written in local time with milliseconds and no zone: 14:05:09 and 7 ms give
        // "14:05:09.007".
        QTest::newRow("date in local time")
            << cmp("Timestamp", 2, QDateTime(QDate(2016, 3, 1), QTime(14, 5, 9, 7)))
            << "Timestamp gt '2016-03-01T14:05:09.007'" << "";
        // A compound of kind 7, neither and, or nor not, writes nothing between its parentheses,
        // yet the filter does not fail.
        QTest::newRow("other compound kind writes empty parentheses")
            << WACompoundPredicate::andPredicateWithSubpredicates(
                   {rk, std::make_shared<WACompoundPredicate>(7, QList<P>{rk})})
            << "(RowKey gt 5) and ()" << "";
        QTest::newRow("like fails") << cmp("a", WAComparisonPredicate::Like, QString("x*")) << QString()
                                    << "Unsupported operator type 7";
        QTest::newRow("contains fails") << cmp("a", WAComparisonPredicate::Contains, QString("x")) << QString()
                                        << "Unsupported operator type 99";
        QTest::newRow("variable fails")
            << WAComparisonPredicate::predicateWithLeftExpression(WAExpression::expressionForVariable("v"),
                                                                  WAExpression::expressionForKeyPath("b"), 4)
            << QString() << "Unsupported expression type 2";
        QTest::newRow("other predicate fails") << WAPredicate::predicateWithValue(true) << QString()
                                               << "Unexpected predicate class";
    }

    void filters()
    {
        QFETCH(P, predicate);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        WAError failure;
        const QString filter = WAAzureFilterBuilder::filterStringWithPredicate(predicate, &failure);
        QCOMPARE(filter, expected);
        // QCOMPARE treats a null string and an empty string as equal, so nullness is checked on
        // its own.
        QCOMPARE(filter.isNull(), expected.isNull());
        QCOMPARE(failure.localizedDescription(), error);
        // The error domain is checked only for rows that are meant to fail.
        if (!error.isEmpty())
            QCOMPARE(failure.domain(), QString(WACloudStorageErrorDomain));
    }

    // A failing member stops the walk: the third member is never written.
    void failureStopsTheWalk()
    {
        class Counting : public WAAzureFilterBuilder
        {
        public:
            int comparisons = 0;
            // Each comparison the builder writes is counted first and then passed to the base
            // writer.
            void writeComparison(quint64 op, const WAExpression::Ptr &l, const WAExpression::Ptr &r) override
            {
                ++comparisons;
                WAAzureFilterBuilder::writeComparison(op, l, r);
            }
        } builder;
        const P good = cmp("a", 4, 1);
        // The middle member uses operator 7, so only the first member and the failing one reach
        // writeComparison, which makes the count 2.
        const QString filter =
            builder.parse(WACompoundPredicate::andPredicateWithSubpredicates({good, cmp("b", 7, 2), good}));
        QVERIFY(filter.isNull());
        QCOMPARE(builder.comparisons, 2);
        // An unsupported operator leaves the error code at -1.
        QCOMPARE(builder.error().code(), -1);
    }
};

QTEST_GUILESS_MAIN(TestCloudFilter)
#include "tst_cloudfilter.moc"
