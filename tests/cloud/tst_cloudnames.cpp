#include "StorageWait.h"
#include "TestSupport.h"
#include "WACloudStorageClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

static const char kAccount[] = "devstoreaccount1";
static const char kKey[] = "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==";

// Every operation the emulator serves, run with names from one table of hard cases. Each case
// either succeeds or fails with the service's own error; a signature the service does not
// accept (403) is always a fault of the client.
class TestCloudNames : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    WACloudStorageClient::Ptr m_client;
    QString m_stem;

    static QString longName() { return QString(1024, QLatin1Char('x')); }

    // The hard cases; for each the reason code the service refuses it with as a container or
    // queue name ("" where it takes it), and whether it takes it as a table name and an entity key.
    static void hardCases()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("asContainer");
        QTest::addColumn<bool>("tableTaken");
        QTest::addColumn<bool>("keyTaken");
        const QString badName = "InvalidResourceName";
        QTest::newRow("plain") << "plain" << "" << true << true;
        QTest::newRow("space") << "a b" << badName << false << true;
        QTest::newRow("plus") << "a+b" << badName << false << true;
        QTest::newRow("ampersand") << "a&1" << badName << false << true;
        QTest::newRow("hash") << "x#y" << badName << false << false; // keys hold no "#"
        QTest::newRow("quote") << "it's" << badName << false << true;
        QTest::newRow("equals") << "a=b" << badName << false << true;
        QTest::newRow("percent") << "pct%41" << badName << false << true;
        QTest::newRow("accent") << QString::fromUtf8("é") << badName << false << true;
        QTest::newRow("chinese") << QString::fromUtf8("中文") << badName << false << true;
        QTest::newRow("1024 characters") << longName() << "OutOfRangeInput" << false << false; // key over 1 KiB
    }

    void use(const char *setting, const QString &url)
    {
        qputenv(setting, url.toUtf8());
        m_client = WACloudStorageClient::storageClientWithCredential(
            WAAuthenticationCredential::credentialWithAzureServiceAccount(kAccount, kKey));
    }

    // The error or nothing; a refused signature fails the test at once.
    static void verifyOutcome(const WAError &error, const QString &expectedReason, const char *what)
    {
        if (expectedReason.isEmpty()) {
            QVERIFY2(!error, qPrintable(QString(what) + ": " + error.toString()));
            return;
        }
        QVERIFY2(error, what);
        QVERIFY2(error.code() != 403, qPrintable(QString(what) + ": " + error.toString()));
        QCOMPARE(error.azureReasonCode(), expectedReason);
    }

    // The emulator's table service answers errors in JSON, which carries no reason code the
    // client reads: a refusal is its status 400.
    static void verifyTableOutcome(const WAError &error, bool taken, const char *what)
    {
        QVERIFY2(taken ? !error : error.code() == 400, qPrintable(QString(what) + ": " + error.toString()));
    }

    struct Page
    {
        QList<WABlob::Ptr> blobs;
        WAResultContinuation::Ptr continuation;
        WAError error;
        QList<WABlobContainer::Ptr> containers;
    };

    Page listBlobs(const WABlobContainer::Ptr &container, const QString &prefix, bool flat, quint64 max,
                   const WAResultContinuation::Ptr &continuation = nullptr)
    {
        auto request = WABlobFetchRequest::fetchRequestWithContainer(container, continuation);
        request->prefix = prefix;
        request->useFlatListing = flat;
        request->maxResult = max;
        return waitForReply<Page>([&](std::function<void(Page)> reply) {
            m_client->fetchBlobsWithRequest(request, [reply](const QList<WABlob::Ptr> &b,
                                                             const WAResultContinuation::Ptr &c, const WAError &e) {
                reply({b, c, e});
            });
        });
    }

    static QStringList names(const QList<WABlob::Ptr> &blobs)
    {
        QStringList list;
        for (const auto &blob : blobs)
            list << blob->name();
        return list;
    }

    std::pair<WAQueueMessage::Ptr, WAError> message(const QString &queue, bool peek)
    {
        return fetchQueueMessage(m_client, queue, peek);
    }

    // Posts JSON, which the emulator reads where it reads no Atom, signed by the client's signer.
    WAError postJson(const QString &endpoint, const QJsonObject &object)
    {
        const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        auto request = m_client->credential()->authenticatedRequestWithEndpoint(
            endpoint, "table", "POST", body, "application/json", {"Accept", "application/json;odata=nometadata"});
        return waitForStorageError([&](auto handler) {
            request->fetchNoResponseWithCompletionHandler(
                [handler](const WACloudURLRequest::Ptr &, const WAError &error) { handler(error); });
        });
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        qputenv("YSJ_STORAGE_TIMEOUT_SECONDS", "10");
        m_stem = "n" + QString::number(QRandomGenerator::global()->generate64(), 16);
    }

    void cleanup()
    {
        m_client.reset();
        m_home.reset();
        for (const char *name : {"YSJ_STORAGE_BLOB", "YSJ_STORAGE_QUEUE", "YSJ_STORAGE_TABLE",
                                 "YSJ_STORAGE_TIMEOUT_SECONDS"})
            qunsetenv(name);
    }

    // Put, fetch, list (prefix, marker paging, hierarchy) and delete of blobs named by each case.
    void blobs_data() { hardCases(); }
    void blobs()
    {
        QFETCH(QString, text);
        if (TestSupport::azuriteBlobUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_BLOB unset)");
        use("YSJ_STORAGE_BLOB", TestSupport::azuriteBlobUrl());
        auto container = std::make_shared<WABlobContainer>(m_stem);
        QVERIFY(!waitForStorageError([&](auto h) { m_client->addBlobContainer(container, h); }));

        // The case's name, and a blob in the "folder" of that name (within the length limit).
        const QString leaf = text.left(1024 - 5) + "/leaf";
        for (const QString &name : {text, leaf}) {
            auto blob = std::make_shared<WABlob>(name);
            blob->setContentData(name.toUtf8());
            const WAError error = waitForStorageError([&](auto h) { m_client->addBlob(blob, container, h); });
            QVERIFY2(!error, qPrintable(name.left(40) + ": " + error.toString()));
        }

        // Flat, by prefix, one a page: the marker leads past the first.
        Page first = listBlobs(container, text.left(1019), true, 1);
        QVERIFY2(!first.error, qPrintable(first.error.toString()));
        QCOMPARE(first.blobs.size(), 1);
        QVERIFY(!first.continuation->nextMarker().isEmpty());
        Page second = listBlobs(container, text.left(1019), true, 1, first.continuation);
        QVERIFY2(!second.error, qPrintable(second.error.toString()));
        QStringList both = names(first.blobs + second.blobs);
        both.sort();
        QStringList expected{text, leaf};
        expected.sort();
        QCOMPARE(both, expected);
        QVERIFY(second.continuation->nextMarker().isEmpty());

        // Hierarchy: the folder's blob shows only under the folder's prefix.
        Page top = listBlobs(container, text, false, 0);
        QVERIFY2(!top.error, qPrintable(top.error.toString()));
        QCOMPARE(names(top.blobs), QStringList{text});
        Page folder = listBlobs(container, text.left(1019) + "/", false, 0);
        QVERIFY2(!folder.error, qPrintable(folder.error.toString()));
        QCOMPARE(names(folder.blobs), QStringList{leaf});

        for (const WABlob::Ptr &blob : first.blobs + second.blobs) {
            auto [data, error] = fetchBlobContent(m_client, blob);
            QVERIFY2(!error, qPrintable(error.toString()));
            QCOMPARE(data, blob->name().toUtf8());
            QVERIFY(!waitForStorageError([&](auto h) { m_client->deleteBlob(blob, h); }));
            auto [gone, missing] = fetchBlobContent(m_client, blob);
            verifyOutcome(missing, "BlobNotFound", "fetch after delete");
        }
        QVERIFY(listBlobs(container, QString(), true, 0).blobs.isEmpty());
        QVERIFY(!waitForStorageError([&](auto h) { m_client->deleteBlobContainer(container, h); }));
    }

    // Create, list by prefix and delete of a container named by each case.
    void containers_data() { hardCases(); }
    void containers()
    {
        QFETCH(QString, text);
        QFETCH(QString, asContainer);
        if (TestSupport::azuriteBlobUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_BLOB unset)");
        use("YSJ_STORAGE_BLOB", TestSupport::azuriteBlobUrl());
        const QString name = m_stem + text;
        auto container = std::make_shared<WABlobContainer>(name);
        verifyOutcome(waitForStorageError([&](auto h) { m_client->addBlobContainer(container, h); }), asContainer,
                      "create");

        auto request = WABlobContainerFetchRequest::fetchRequest();
        request->prefix = name;
        const Page listed = waitForReply<Page>([&](std::function<void(Page)> reply) {
            m_client->fetchBlobContainersWithRequest(
                request, [reply](const QList<WABlobContainer::Ptr> &found, const WAResultContinuation::Ptr &c,
                                 const WAError &e) { reply({{}, c, e, found}); });
        });
        QVERIFY2(!listed.error, qPrintable(listed.error.toString()));
        QCOMPARE(listed.containers.size(), asContainer.isEmpty() ? 1 : 0);

        verifyOutcome(waitForStorageError([&](auto h) { m_client->deleteBlobContainer(container, h); }), asContainer,
                      "delete");
    }

    // Queue create, put, peek, get and delete of a message by its receipt, and queue delete.
    void queues_data() { hardCases(); }
    void queues()
    {
        QFETCH(QString, text);
        QFETCH(QString, asContainer);
        if (TestSupport::azuriteQueueUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_QUEUE unset)");
        use("YSJ_STORAGE_QUEUE", TestSupport::azuriteQueueUrl());
        const QString named = m_stem + text;
        verifyOutcome(waitForStorageError([&](auto h) { m_client->addQueueNamed(named, h); }), asContainer, "create");
        // Messages go to the case's queue, or to a plain one where the name is refused.
        const QString queue = asContainer.isEmpty() ? named : m_stem;
        if (!asContainer.isEmpty())
            QVERIFY(!waitForStorageError([&](auto h) { m_client->addQueueNamed(queue, h); }));

        QVERIFY(!waitForStorageError([&](auto h) { m_client->addMessageToQueue(text, queue, h); }));
        auto [peeked, peekError] = message(queue, true);
        QVERIFY2(!peekError, qPrintable(peekError.toString()));
        QVERIFY(peeked);
        // The text goes XML-escaped before its Base64, as every client of the queue writes it.
        QCOMPARE(peeked->messageText, QString(text).replace("&", "&amp;").replace("'", "&#39;"));
        auto [taken, takeError] = message(queue, false);
        QVERIFY2(!takeError, qPrintable(takeError.toString()));
        QVERIFY(taken);
        QCOMPARE(taken->messageId(), peeked->messageId());
        QVERIFY(!waitForStorageError([&](auto h) { m_client->deleteQueueMessage(taken, queue, h); }));
        verifyOutcome(waitForStorageError([&](auto h) { m_client->deleteQueueMessage(taken, queue, h); }),
                      "MessageNotFound", "second message delete");

        QVERIFY(!waitForStorageError([&](auto h) { m_client->deleteQueueNamed(queue, h); }));
        if (!asContainer.isEmpty()) {
            verifyOutcome(waitForStorageError([&](auto h) { m_client->deleteQueueNamed(named, h); }), asContainer,
                          "delete");
        }
    }

    // Table create and delete named by each case; entity delete with each case in its keys.
    void tables_data() { hardCases(); }
    void tables()
    {
        QFETCH(QString, text);
        QFETCH(bool, tableTaken);
        QFETCH(bool, keyTaken);
        if (TestSupport::azuriteTableUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_TABLE unset)");
        use("YSJ_STORAGE_TABLE", TestSupport::azuriteTableUrl());
        const QString named = m_stem + text;
        // The emulator reads no Atom: past the signature it refuses the body, before the name.
        verifyOutcome(waitForStorageError([&](auto h) { m_client->createTableNamed(named, h); }),
                      "AtomFormatNotSupported", "create");
        verifyTableOutcome(postJson("Tables", {{"TableName", named}}), tableTaken, "create as JSON");

        // Entities go to the case's table, or to a plain one where the name is refused.
        const QString table = tableTaken ? named : m_stem;
        if (!tableTaken)
            QVERIFY(!postJson("Tables", {{"TableName", table}}));
        auto entity = WATableEntity::createEntityForTable(table);
        entity->setPartitionKey(text);
        entity->setRowKey(text + "'r");
        verifyTableOutcome(postJson(table, {{"PartitionKey", entity->partitionKey()}, {"RowKey", entity->rowKey()}}),
                           keyTaken, "insert");
        if (keyTaken) {
            QVERIFY(!waitForStorageError([&](auto h) { QVERIFY(m_client->deleteEntity(entity, h)); }));
            verifyOutcome(waitForStorageError([&](auto h) { QVERIFY(m_client->deleteEntity(entity, h)); }),
                          "ResourceNotFound", "second entity delete");
        } else { // nothing was stored under the refused key
            verifyOutcome(waitForStorageError([&](auto h) { QVERIFY(m_client->deleteEntity(entity, h)); }),
                          "ResourceNotFound", "entity delete");
        }

        // Deleting asks for an Atom reply, which the emulator does not give; a refused name it
        // refuses before anything else.
        const WAError deleted = waitForStorageError([&](auto h) { m_client->deleteTableNamed(named, h); });
        if (tableTaken)
            verifyOutcome(deleted, "AtomFormatNotSupported", "delete");
        else
            verifyTableOutcome(deleted, false, "delete");
    }
};

QTEST_GUILESS_MAIN(TestCloudNames)
#include "tst_cloudnames.moc"
