/*
 * Exercises the queue calls of WACloudStorageClient against two services: a FixtureServer whose
 * reply ignores the request and always returns the same two-message list, and a storage emulator
 * reached through TestSupport's URL, with the test skipped when that URL is empty. useQueueService
 * points a new client at a service through YSJ_STORAGE_QUEUE. waitForReply and waitForStorageError
 * then turn each callback into a plain return value, so every step reads in sequence. init gives
 * each test a fresh TestHome, and cleanup tears everything down again. delegateForm drives the
 * handler-less form of the same calls and reads their results through QueueRecorder.
 */
#include "FixtureServer.h"
#include "StorageWait.h"
#include "TestSupport.h"
#include "WACloudStorageClient.h"

#include <QRandomGenerator>
#include <QTest>

// Account name that becomes the first path segment of every queue URL, as the expected target
// /devstoreaccount1/jobs/... shows.
static const char kAccount[] = "devstoreaccount1";
static const char kKey[] = "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==";

// Keeps the last value each callback saw and counts all callbacks together, so a test waits for
// calls to reach 1, 2, then 3 and reads the field that step filled. Nothing is cleared, so an
// earlier error stays after a later success.
class QueueRecorder : public WACloudStorageClientDelegate
{
public:
    WAQueueMessage::Ptr peeked;
    QString deletedQueue;
    WAError error;
    // Shared by all three callbacks; it is the only value the tests poll.
    int calls = 0;
    void storageClientDidPeekQueueMessage(WACloudStorageClient *, const WAQueueMessage::Ptr &message) override
    {
        peeked = message;
        ++calls;
    }
    void storageClientDidDeleteQueueNamed(WACloudStorageClient *, const QString &name) override
    {
        deletedQueue = name;
        ++calls;
    }
    void storageClientDidFailRequest(WACloudStorageClient *, const WACloudURLRequest::Ptr &, const WAError &e) override
    {
        error = e;
        ++calls;
    }
};

class TestCloudQueues : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    WACloudStorageClient::Ptr m_client;

    // Sets the endpoint variable first and only then builds a client with the fixed account and
    // key, so the calls of the test go to url; cleanup unsets the variable.
    void useQueueService(const QString &url)
    {
        qputenv("YSJ_STORAGE_QUEUE", url.toUtf8());
        m_client = WACloudStorageClient::storageClientWithCredential(
            WAAuthenticationCredential::credentialWithAzureServiceAccount(kAccount, kKey));
    }

    // Blocks until the operation reports through its handler; a default WAError tests false, so
    // QVERIFY(!errorOf(...)) means success.
    WAError errorOf(const std::function<void(WACloudStorageClient::ErrorHandler)> &operation)
    {
        return waitForStorageError(operation);
    }

    // Peek passes only the queue name and fetchCount, so a visibilityTimeout in the request is
    // ignored. A take passes the request object itself, which the client may change;
    // readerRequests checks fetchCount and visibilityTimeout afterwards.
    std::pair<QList<WAQueueMessage::Ptr>, WAError> read(const WAQueueMessageFetchRequest::Ptr &request, bool peek)
    {
        using Reply = std::pair<QList<WAQueueMessage::Ptr>, WAError>;
        return waitForReply<Reply>([&](std::function<void(Reply)> reply) {
            // Packs the two callback arguments into the one pair that waitForReply hands back.
            auto handler = [reply](const QList<WAQueueMessage::Ptr> &m, const WAError &e) { reply({m, e}); };
            if (peek)
                m_client->peekQueueMessages(request->queueName, qint64(request->fetchCount), handler);
            else
                m_client->fetchQueueMessagesWithRequest(request, handler);
        });
    }

    // A null message with no error means nothing was visible in the queue, which queuesAndMessages
    // relies on.
    std::pair<WAQueueMessage::Ptr, WAError> one(const QString &queue, bool peek)
    {
        return fetchQueueMessage(m_client, queue, peek);
    }

    // One listing page: its queues, the continuation that asks for the next page, and the error.
    struct QueuePage
    {
        QList<WAQueue::Ptr> queues;
        WAResultContinuation::Ptr continuation;
        WAError error;
    };

    QueuePage queues(const WAQueueFetchRequest::Ptr &request)
    {
        return waitForReply<QueuePage>([&](std::function<void(QueuePage)> reply) {
            m_client->fetchQueuesWithRequest(request, [reply](const QList<WAQueue::Ptr> &q,
                                                              const WAResultContinuation::Ptr &c,
                                                              const WAError &e) { reply({q, c, e}); });
        });
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
    }

    // Resets the client before the home, then unsets both variables, so no test starts with
    // another's endpoint or time-out.
    void cleanup()
    {
        m_client.reset();
        m_home.reset();
        qunsetenv("YSJ_STORAGE_QUEUE");
        qunsetenv("YSJ_STORAGE_TIMEOUT_SECONDS");
    }

    // What the reader asks for, and what it leaves in the request object.
    void readerRequests_data()
    {
        QTest::addColumn<bool>("peek");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<quint64>("timeout");
        QTest::addColumn<QString>("query");
        QTest::addColumn<quint64>("countAfter");
        // A take asking for 100 is cut to 32, both in the query and in the request object; the
        // time-out goes out as given.
        QTest::newRow("100 taken sends 32") << false << qint64(100) << quint64(30)
                                            << "numofmessages=32&visibilitytimeout=30" << quint64(32);
        // A time-out of 0 goes out as 60 and is also written back as 60.
        QTest::newRow("time-out 0 sends 60") << false << qint64(5) << quint64(0)
                                             << "numofmessages=5&visibilitytimeout=60" << quint64(5);
        // A count of 0 is sent as 0, not replaced by a default.
        QTest::newRow("count 0 sent as 0") << false << qint64(0) << quint64(60)
                                           << "numofmessages=0&visibilitytimeout=60" << quint64(0);
        // A peek sends peekonly=true and no visibilitytimeout at all.
        QTest::newRow("peek sends no time-out") << true << qint64(3) << quint64(0) << "numofmessages=3&peekonly=true"
                                                << quint64(3);
        // The -1 is stored in fetchCount as the largest quint64, turns back into -1 through the
        // peek call's qint64 cast, and goes out as 32.
        QTest::newRow("negative peek count sends 32") << true << qint64(-1) << quint64(0)
                                                      << "numofmessages=32&peekonly=true" << quint64(32);
    }

    void readerRequests()
    {
        QFETCH(bool, peek);
        QFETCH(qint64, count);
        QFETCH(quint64, timeout);
        QFETCH(QString, query);
        QFETCH(quint64, countAfter);
        FixtureServer server;
        // One good message, one whose text is no Base64 of UTF-8.
        server.reply = [](const FixtureServer::Request &) {
            return FixtureServer::Reply{
                200, "application/xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?><QueueMessagesList><QueueMessage><MessageId>id-1</MessageId>"
                "<InsertionTime>Mon, 01 Jan 2024 00:00:00 GMT</InsertionTime><PopReceipt>AgAA+/=</PopReceipt>"
                "<MessageText>aMOpbGxv</MessageText><DequeueCount>2</DequeueCount></QueueMessage>"
                "<QueueMessage><MessageId>id-2</MessageId><MessageText>/w==</MessageText></QueueMessage>"
                "</QueueMessagesList>"};
        };
        useQueueService(server.url());
        auto request = WAQueueMessageFetchRequest::fetchRequestWithQueueName("Jobs");
        // For the negative row this stores 2^64-1.
        request->fetchCount = quint64(count);
        request->visibilityTimeout = timeout;
        auto [messages, error] = read(request, peek);
        QVERIFY(!error);
        QCOMPARE(server.requests.size(), 1);
        // The queue name goes out lower-case: "Jobs" becomes /jobs/.
        QCOMPARE(QString(server.requests[0].target), "/devstoreaccount1/jobs/messages?" + query);
        // Only a take writes the limits back; a peek never passes the request object.
        if (!peek) {
            QCOMPARE(request->fetchCount, countAfter);
            QCOMPARE(request->visibilityTimeout, timeout ? timeout : 60);
        }
        // The undecodable second message does not fail the read: it comes back with a null text, a
        // dequeue count of 0 and a null expiration time.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0]->messageText, QString::fromUtf8("héllo"));
        QCOMPARE(messages[0]->dequeueCount(), 2);
        QCOMPARE(messages[0]->popReceipt(), QString("AgAA+/="));
        QVERIFY(messages[1]->messageText.isNull());
        QCOMPARE(messages[1]->dequeueCount(), 0);
        QVERIFY(messages[1]->expirationTime().isNull());

        // The receipt goes escaped: a bare "+" would reach the service as a blank.
        QVERIFY(!errorOf([&](auto h) { m_client->deleteQueueMessage(messages[0], "Jobs", h); }));
        // %2B, %2F and %3D are +, / and = percent-encoded.
        QCOMPARE(QString(server.requests.last().target),
                 QString("/devstoreaccount1/jobs/messages/id-1?popreceipt=AgAA%2B%2F%3D"));
    }

    // The random stem keeps runs apart, and the listing prefix limits the pages to this run's two
    // queues.
    void queuesAndMessages()
    {
        if (TestSupport::azuriteQueueUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_QUEUE unset)");
        useQueueService(TestSupport::azuriteQueueUrl());
        const QString stem = "q" + QString::number(QRandomGenerator::global()->generate64(), 16);
        // Created under an upper-case name but listed under the lower-case one, so queue names are
        // taken without regard to case.
        QVERIFY(!errorOf([&](auto h) { m_client->addQueueNamed((stem + "a").toUpper(), h); }));
        QVERIFY(!errorOf([&](auto h) { m_client->addQueueNamed(stem + "b", h); }));

        // Two pages of one queue each.
        auto listing = WAQueueFetchRequest::fetchRequest();
        listing->prefix = stem;
        // A limit of 1 makes the first page end with a marker for the second.
        listing->maxResult = 1;
        QueuePage page = queues(listing);
        QVERIFY(!page.error);
        QCOMPARE(page.queues.size(), 1);
        QCOMPARE(page.queues[0]->queueName, stem + "a");
        QCOMPARE(page.continuation->continuationType(), 1);
        QVERIFY(!page.continuation->nextMarker().isEmpty());
        // The prefix is set again on the request built from the continuation.
        auto next = WAQueueFetchRequest::fetchRequestWithResultContinuation(page.continuation);
        next->prefix = stem;
        page = queues(next);
        QCOMPARE(page.queues.size(), 1);
        QCOMPARE(page.queues[0]->queueName, stem + "b");
        // The second page is the last: its marker is empty.
        QVERIFY(page.continuation->nextMarker().isEmpty());

        const QString queue = stem + "a";
        // The "<" comes back as "&lt;" in every read below, so the text is stored escaped and is
        // not unescaped on the way back.
        for (const QString &text : {QString("a<b"), QString("two"), QString("three")})
            QVERIFY(!errorOf([&](auto h) { m_client->addMessageToQueue(text, queue, h); }));

        // Peeking leaves every message visible and gives no pop receipt.
        auto peekAll = WAQueueMessageFetchRequest::fetchRequestWithQueueName(queue.toUpper());
        peekAll->fetchCount = 10;
        auto [peeked, peekError] = read(peekAll, true);
        QVERIFY2(!peekError, qPrintable(peekError.toString()));
        QCOMPARE(peeked.size(), 3);
        QCOMPARE(peeked[0]->messageText, QString("a&lt;b"));
        QVERIFY(peeked[0]->popReceipt().isEmpty());
        // A single peek finds the same head message as the list peek, so peeking moved nothing.
        auto [first, firstError] = one(queue, true);
        QVERIFY(!firstError);
        QCOMPARE(first->messageId(), peeked[0]->messageId());

        // Taking hides the message; its pop receipt deletes it.
        auto [taken, takeError] = one(queue, false);
        QVERIFY(!takeError);
        QCOMPARE(taken->messageText, QString("a&lt;b"));
        QVERIFY(!taken->popReceipt().isEmpty());
        QCOMPARE(taken->dequeueCount(), 1);
        // The receipt deletes the message under the upper-case queue name; using it a second time
        // gives 404.
        QVERIFY(!errorOf([&](auto h) { m_client->deleteQueueMessage(taken, queue.toUpper(), h); }));
        QCOMPARE(errorOf([&](auto h) { m_client->deleteQueueMessage(taken, queue, h); }).code(), 404);

        auto takeAll = WAQueueMessageFetchRequest::fetchRequestWithQueueName(queue);
        takeAll->fetchCount = 100;
        auto [rest, restError] = read(takeAll, false);
        QVERIFY(!restError);
        // 100 is written back as 32, and the two messages left are both returned.
        QCOMPARE(takeAll->fetchCount, quint64(32));
        QCOMPARE(rest.size(), 2);
        // Everything is hidden now: an empty queue is no error.
        auto [none, noneError] = one(queue, false);
        QVERIFY(!noneError);
        QVERIFY(!none);

        QVERIFY(!errorOf([&](auto h) { m_client->deleteQueueNamed(queue, h); }));
        // A second delete of the same queue gives 404 with the reason code QueueNotFound.
        const WAError missing = errorOf([&](auto h) { m_client->deleteQueueNamed(queue, h); });
        QCOMPARE(missing.code(), 404);
        QCOMPARE(missing.azureReasonCode(), QString("QueueNotFound"));
        // Reading a deleted queue is an error, unlike reading an empty one.
        auto [gone, goneError] = one(queue, true);
        QCOMPARE(goneError.code(), 404);
        QVERIFY(!gone);
        QVERIFY(!errorOf([&](auto h) { m_client->deleteQueueNamed(stem + "b", h); }));
    }

    // Without handlers, results arrive only through the delegate, so each step waits for the
    // shared count to rise by one, for up to 20 s.
    void delegateForm()
    {
        if (TestSupport::azuriteQueueUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_QUEUE unset)");
        useQueueService(TestSupport::azuriteQueueUrl());
        const QString queue = "d" + QString::number(QRandomGenerator::global()->generate64(), 16);
        QueueRecorder recorder;
        m_client->setDelegate(&recorder);
        // The queue does not exist yet, so this reaches storageClientDidFailRequest with 404.
        m_client->peekQueueMessage(queue);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls, 1, 20000);
        QCOMPARE(recorder.error.code(), 404);
        QVERIFY(!errorOf([&](auto h) { m_client->addQueueNamed(queue, h); }));
        QVERIFY(!errorOf([&](auto h) { m_client->addMessageToQueue("hi", queue, h); }));
        m_client->peekQueueMessage(queue);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls, 2, 20000);
        QVERIFY(recorder.peeked);
        QCOMPARE(recorder.peeked->messageText, QString("hi"));
        // Deleting by the upper-case name reports the lower-case name back.
        m_client->deleteQueueNamed(queue.toUpper());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls, 3, 20000);
        QCOMPARE(recorder.deletedQueue, queue);
    }
};

QTEST_GUILESS_MAIN(TestCloudQueues)
#include "tst_cloudqueues.moc"
