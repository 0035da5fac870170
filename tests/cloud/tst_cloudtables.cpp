/*
 * Tests the table-storage client against a local fixture server. Each test sets the server's reply
 * function, drives one client call, waits for its callback, then checks both the parsed result and
 * the request the server recorded: method, target, headers and body. init creates the server and
 * points the table endpoint variable at it before building the client. cleanup tears the three
 * down in reverse order and clears the environment. Request building and predicate translation are
 * also checked directly, with no network traffic.
 */
#include "FixtureServer.h"
#include "StorageWait.h"
#include "TestSupport.h"
#include "WAAzureFilterBuilder.h"
#include "WACloudStorageClient.h"
#include "WAComparisonPredicate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <tuple>

static const char kAccount[] = "devstoreaccount1";
// Base64 text, decoded with fromBase64 to form the HMAC-SHA256 key when the test recomputes the
// expected authorization header.
static const char kKey[] = "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==";

// Reads a file from the cloud fixture folder. A file that cannot be opened gives an empty body
// rather than stopping the test, so a missing fixture shows up as a failed comparison.
static QByteArray fixture(const QString &name)
{
    QFile file(TestSupport::fixture("cloud/" + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TestCloudTables : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Keeps the requests it received in arrival order. last() reads the newest, so it is only
    // called after a client call that sends something, because the list must not be empty.
    std::unique_ptr<FixtureServer> m_server;
    WACloudStorageClient::Ptr m_client;

    // Passes the operation to waitForStorageError and returns the WAError delivered to its
    // handler. An error that tests false means success, which the !errorOf checks rely on.
    WAError errorOf(const std::function<void(WACloudStorageClient::ErrorHandler)> &operation)
    {
        return waitForStorageError(operation);
    }

    const FixtureServer::Request &last() const { return m_server->requests.last(); }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_server = std::make_unique<FixtureServer>();
        // Set before the client is built, so the client's table requests reach this server.
        qputenv("YSJ_STORAGE_TABLE", m_server->url().toUtf8());
        m_client = WACloudStorageClient::storageClientWithCredential(
            WAAuthenticationCredential::credentialWithAzureServiceAccount(kAccount, kKey));
    }

    void cleanup()
    {
        // Released in the reverse order of init. The timeout variable is cleared as well, so a
        // value set by one test cannot leak into the next.
        m_client.reset();
        m_server.reset();
        m_home.reset();
        qunsetenv("YSJ_STORAGE_TABLE");
        qunsetenv("YSJ_STORAGE_TIMEOUT_SECONDS");
    }

    // Each row gives keys, filter, top count and whether to add a continuation, together with the
    // expected endpoint. Keys have single quotes doubled and are then percent-encoded, so a'c
    // becomes a%27%27c. A top of 0 adds no $top, and a continuation adds NextPartitionKey and
    // NextRowKey query items.
    void queryEndpoints_data()
    {
        QTest::addColumn<QString>("partition");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<qint64>("top");
        QTest::addColumn<bool>("continuation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both keys") << "p" << "r" << "" << qint64(0) << false << "T(PartitionKey='p',RowKey='r')";
        QTest::newRow("nothing") << "" << "" << "" << qint64(0) << false << "T()";
        QTest::newRow("partition only, escaped, quote doubled")
            << "a b'c" << "" << "" << qint64(0) << false << "T(PartitionKey='a%20b%27%27c')";
        QTest::newRow("row only") << "" << "r/1" << "" << qint64(0) << false << "T(RowKey='r%2F1')";
        QTest::newRow("filter and top") << "" << "" << "(Age gt 5) and (Name eq 'x')" << qint64(5) << false
            << "T()?$filter=%28Age%20gt%205%29%20and%20%28Name%20eq%20%27x%27%29&$top=5";
        // With no keys the path still ends in T(). In the query, '!' is encoded as %21 and the
        // space as %20.
        QTest::newRow("continuation only") << "" << "" << "" << qint64(0) << true
                                           << "T()?NextPartitionKey=1%212&NextRowKey=a%20b";
    }

    void queryEndpoints()
    {
        QFETCH(QString, partition);
        QFETCH(QString, row);
        QFETCH(QString, filter);
        QFETCH(qint64, top);
        QFETCH(bool, continuation);
        QFETCH(QString, expected);
        // endpoint() is computed from the request's fields alone, so this test sends nothing.
        auto request = WATableFetchRequest::fetchRequestForTable("T");
        request->partitionKey = partition;
        request->rowKey = row;
        request->filter = filter;
        request->topRows = top;
        if (continuation)
            request->resultContinuation = WAResultContinuation::initWithNextParitionKey("1!2", "a b");
        QCOMPARE(request->endpoint(), expected);
    }

    // A supported comparison becomes an OData filter string on the request. An unsupported one
    // makes fetchRequestForTable return null and fill the error, which reports the operator by its
    // numeric value.
    void requestFromPredicate()
    {
        WAError error;
        auto request = WATableFetchRequest::fetchRequestForTable(
            "T", WAComparisonPredicate::predicate("Name", WAComparisonPredicate::EqualTo, QString("x")), &error);
        QVERIFY(request);
        QCOMPARE(request->filter, QString("Name eq 'x'"));
        QVERIFY(!WATableFetchRequest::fetchRequestForTable(
            "T", WAComparisonPredicate::predicate("Name", WAComparisonPredicate::Like, QString("x")), &error));
        QCOMPARE(error.localizedDescription(), QString("Unsupported operator type 7"));
    }

    void tableListing()
    {
        m_server->reply = [](const FixtureServer::Request &) {
            return FixtureServer::Reply{200, "application/atom+xml", fixture("tables-feed.xml"),
                                        {{"x-ms-continuation-NextTableName", "Zeta"}}};
        };
        using Page = std::tuple<QStringList, WAResultContinuation::Ptr, WAError>;
        // waitForReply gathers the callback's arguments into one tuple. fetchTables gives no
        // continuation, so nullptr fills that slot, and the second call reassigns all three
        // through std::tie.
        auto [names, next, error] = waitForReply<Page>([&](std::function<void(Page)> reply) {
            m_client->fetchTables([reply](const QStringList &n, const WAError &e) { reply({n, nullptr, e}); });
        });
        QVERIFY(!error);
        QCOMPARE(names, QStringList({"Workers", "Tasks"}));
        // The target path starts with the account name as its first segment.
        QCOMPARE(QString(last().target), QString("/devstoreaccount1/Tables"));
        QCOMPARE(last().headers.value("maxdataserviceversion"), QByteArray("2.0;NetFx"));
        QCOMPARE(last().headers.value("accept"), QByteArray("application/atom+xml,application/xml"));
        QCOMPARE(last().headers.value("user-agent"), QByteArray("NativeHost"));

        // The table form of the signature: method, no MD5, no type, date, resource.
        const QByteArray date = last().headers.value("x-ms-date");
        // The canonical resource is the account followed by the request path, which is why the
        // account appears twice. The date is read from the sent request, so the expected signature
        // matches whatever time the client stamped.
        const QByteArray toSign = "GET\n\n\n" + date + "\n/devstoreaccount1/devstoreaccount1/Tables";
        QCOMPARE(last().headers.value("authorization"),
                 "SharedKey devstoreaccount1:"
                     + QMessageAuthenticationCode::hash(toSign, QByteArray::fromBase64(kKey), QCryptographicHash::Sha256)
                           .toBase64());

        std::tie(names, next, error) = waitForReply<Page>([&](std::function<void(Page)> reply) {
            m_client->fetchTablesWithContinuation(
                WAResultContinuation::initWithNextTableKey("Ta b"),
                [reply](const QStringList &n, const WAResultContinuation::Ptr &c, const WAError &e) { reply({n, c, e}); });
        });
        QVERIFY(!error);
        // The continuation's table key is percent-encoded into the query string.
        QCOMPARE(QString(last().target), QString("/devstoreaccount1/Tables?NextTableKey=Ta%20b"));
        QCOMPARE(names.size(), 2);
        // The next key comes from the x-ms-continuation-NextTableName header set by the reply
        // above.
        QCOMPARE(next->nextTableKey(), QString("Zeta"));
        QCOMPARE(next->continuationType(), 4);
    }

    void createAndDeleteTable()
    {
        // Any POST whose body mentions Dup gets a 409 with an error document. Other POSTs get 201,
        // and every other method gets 204 with an empty body.
        m_server->reply = [](const FixtureServer::Request &r) {
            if (r.method == "POST" && r.body.contains("Dup"))
                return FixtureServer::Reply{409, "application/xml", fixture("table-exists.xml")};
            return FixtureServer::Reply{r.method == "POST" ? 201 : 204, "application/atom+xml", ""};
        };
        QVERIFY(!errorOf([&](auto h) { m_client->createTableNamed("Workers", h); }));
        QCOMPARE(last().method, QByteArray("POST"));
        QCOMPARE(QString(last().target), QString("/devstoreaccount1/Tables"));
        QCOMPARE(last().headers.value("content-type"), QByteArray("application/atom+xml"));
        // Content-MD5 must be the base64 MD5 of the exact bytes sent.
        QCOMPARE(last().headers.value("content-md5"),
                 QCryptographicHash::hash(last().body, QCryptographicHash::Md5).toBase64());
        // Escaped literal text surrounds a single regex for the updated time stamp, the only part
        // that varies between runs. The stamp carries a numeric offset such as +0800, not a Z.
        const QRegularExpression body(QRegularExpression::escape(
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?><entry "
            "xmlns:d=\"http://schemas.microsoft.com/ado/2007/08/dataservices\" "
            "xmlns:m=\"http://schemas.microsoft.com/ado/2007/08/dataservices/metadata\" "
            "xmlns=\"http://www.w3.org/2005/Atom\"><title /><updated>")
            + "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d{4}"
            + QRegularExpression::escape("</updated><author><name/></author><id/><content type=\"application/xml\">"
                                         "<m:properties><d:TableName>Workers</d:TableName></m:properties></content>"
                                         "</entry>"));
        // anchoredPattern forces the whole body to match rather than a substring. On failure the
        // body is printed.
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(body.pattern()))
                     .match(QString::fromUtf8(last().body))
                     .hasMatch(),
                 last().body.constData());

        // The 409 XML fixture is parsed into the HTTP code, the Azure reason code and the message.
        const WAError exists = errorOf([&](auto h) { m_client->createTableNamed("Dup", h); });
        QCOMPARE(exists.code(), 409);
        QCOMPARE(exists.azureReasonCode(), QString("TableAlreadyExists"));
        QCOMPARE(exists.localizedDescription(), QString("The table specified already exists."));

        QVERIFY(!errorOf([&](auto h) { m_client->deleteTableNamed("Workers", h); }));
        QCOMPARE(last().method, QByteArray("DELETE"));
        // Deletion addresses the table by its quoted name in parentheses.
        QCOMPARE(QString(last().target), QString("/devstoreaccount1/Tables('Workers')"));
    }

    void entityQuery()
    {
        // Both continuation headers are sent, so the parsed continuation carries a partition key
        // and a row key.
        m_server->reply = [](const FixtureServer::Request &) {
            return FixtureServer::Reply{200, "application/atom+xml;charset=utf-8", fixture("entities-feed.xml"),
                                        {{"x-ms-continuation-NextPartitionKey", "1!8!cDE-"},
                                         {"x-ms-continuation-NextRowKey", "1!8!cjM-"}}};
        };
        auto request = WATableFetchRequest::fetchRequestForTable("Workers");
        request->partitionKey = "p1";
        using Page = std::tuple<QList<WATableEntity::Ptr>, WAResultContinuation::Ptr, WAError>;
        const auto [entities, next, error] = waitForReply<Page>([&](std::function<void(Page)> reply) {
            m_client->fetchEntitiesWithRequest(request, [reply](const QList<WATableEntity::Ptr> &e,
                                                                const WAResultContinuation::Ptr &c,
                                                                const WAError &error) { reply({e, c, error}); });
        });
        QVERIFY(!error);
        // Only the partition key is set, so only it appears in the path.
        QCOMPARE(QString(last().target), QString("/devstoreaccount1/Workers(PartitionKey='p1')"));
        QCOMPARE(entities.size(), 2);
        const WATableEntity::Ptr first = entities[0];
        QCOMPARE(first->tableName(), QString("Workers"));
        QCOMPARE(first->partitionKey(), QString("p1"));
        QCOMPARE(first->rowKey(), QString("r1"));
        // The first entry's time stamp keeps its milliseconds and is read as UTC.
        QCOMPARE(first->timeStamp(), QDateTime(QDate(2016, 3, 1), QTime(6, 5, 9, 123), QTimeZone::utc()));
        // keys() holds only the custom properties. PartitionKey, RowKey and the time stamp are
        // read through their own accessors.
        QCOMPARE(first->keys(), QStringList({"Age", "Name"}));
        QCOMPARE(first->objectForKey("Name").toString(), QString::fromUtf8("张三"));
        // A time stamp in another form gives no date.
        QVERIFY(!entities[1]->timeStamp().isValid());
        // XML entities in the feed are decoded, giving a literal ampersand.
        QCOMPARE(entities[1]->objectForKey("Note").toString(), QString("a & b"));
        QCOMPARE(next->continuationType(), 5);
        QCOMPARE(next->nextPartitionKey(), QString("1!8!cDE-"));
        QCOMPARE(next->nextRowKey(), QString("1!8!cjM-"));
        QVERIFY(next->hasContinuation());
    }

    void entityChanges_data()
    {
        QTest::addColumn<int>("change"); // 0 insert, 1 update, 2 merge, 3 delete
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("id"); // in the body ("BASE": the service's scheme and host); "" for none
        // Partition 'p 1' and row "r'1" become p%201 and r%27%271: the quote is doubled, then
        // everything is percent-encoded.
        const QString entityPath = "/devstoreaccount1/Workers(PartitionKey='p%201',RowKey='r%27%271')";
        // Insert posts to the table itself, and its entry carries an empty id.
        QTest::newRow("insert") << 0 << QByteArray("POST") << "/devstoreaccount1/Workers" << "<id />";
        // Update writes a full id: the server's scheme and host followed by the encoded entity
        // path.
        QTest::newRow("update, full address") << 1 << QByteArray("PUT") << entityPath
            << "<id>BASE/devstoreaccount1/Workers(PartitionKey='p%201',RowKey='r%27%271')</id>";
        // Merge's id is the path only, left unencoded but with the row key's quote doubled.
        QTest::newRow("merge, path only") << 2 << QByteArray("MERGE") << entityPath
                                          << "<id>/devstoreaccount1/Workers(PartitionKey='p 1',RowKey='r''1')</id>";
        // Delete sends no body at all.
        QTest::newRow("delete") << 3 << QByteArray("DELETE") << entityPath << "";
    }

    void entityChanges()
    {
        QFETCH(int, change);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QString, id);
        m_server->reply = [](const FixtureServer::Request &) { return FixtureServer::Reply{204, "text/plain", ""}; };
        auto entity = WATableEntity::createEntityForTable("Workers");
        entity->setPartitionKey("p 1");
        entity->setRowKey("r'1");
        entity->setObject(QString::fromUtf8("李<四>"), "Name");
        entity->setObject(31, "Age");
        // Each change call returns true once it sends a request, which holds here because the
        // entity has a table and both keys.
        const WAError error = errorOf([&](auto h) {
            switch (change) {
            case 0: QVERIFY(m_client->insertEntity(entity, h)); break;
            case 1: QVERIFY(m_client->updateEntity(entity, h)); break;
            case 2: QVERIFY(m_client->mergeEntity(entity, h)); break;
            default: QVERIFY(m_client->deleteEntity(entity, h)); break;
            }
        });
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(last().method, method);
        QCOMPARE(QString(last().target), target);
        // Insert, change 0, sends an empty or absent If-Match. Every other change sends "*", so it
        // applies regardless of the stored entity's version.
        QCOMPARE(last().headers.value("if-match"), QByteArray(change ? "*" : ""));
        if (id.isEmpty()) {
            QVERIFY(last().body.isEmpty());
            return;
        }
        const QString body = QString::fromUtf8(last().body);
        id.replace("BASE", m_server->url().chopped(18));
        // Keys are written before custom properties, and Age comes before Name even though Name
        // was set first. The < and > in the value are escaped.
        QVERIFY2(body.contains("<author><name /></author>" + id + "<content type=\"application/xml\">"
                               "<m:properties><d:PartitionKey>p 1</d:PartitionKey><d:RowKey>r'1</d:RowKey>"
                               "<d:Age>31</d:Age><d:Name>李&lt;四&gt;</d:Name></m:properties>"),
                 qPrintable(body));
    }

    // Each rejected call returns false and has already called its handler when it returns, since
    // the error is checked straight after. The error code is -1.
    void entityPreconditions()
    {
        auto noRow = WATableEntity::createEntityForTable("Workers");
        noRow->setPartitionKey("p");
        WAError error;
        QVERIFY(!m_client->insertEntity(noRow, [&](const WAError &e) { error = e; }));
        QCOMPARE(error.localizedDescription(), QString("Required properties not found in entity"));
        QCOMPARE(error.code(), -1);
        QVERIFY(!m_client->mergeEntity(noRow, [&](const WAError &e) { error = e; }));
        QCOMPARE(error.localizedDescription(), QString("Required properties not found in entity"));

        auto noTable = WATableEntity::createEntityForTable(QString());
        noTable->setPartitionKey("p");
        noTable->setRowKey("r");
        // Without a table name the entity still renders its properties but has a null endpoint,
        // which is what deleteEntity rejects.
        QVERIFY(!noTable->propertyString().isNull());
        QVERIFY(noTable->endpoint().isNull());
        QVERIFY(!m_client->deleteEntity(noTable, [&](const WAError &e) { error = e; }));
        QCOMPARE(error.localizedDescription(), QString("No endpoint defined"));
        // Leaves time for any stray asynchronous request to arrive before checking that none was
        // recorded.
        QTest::qWait(50);
        QVERIFY(m_server->requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCloudTables)
#include "tst_cloudtables.moc"
