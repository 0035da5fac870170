/*
 * Tests blob-service listings made through WACloudStorageClient. listingRequests checks the exact
 * query each fetch sends, against a FixtureServer that checks SharedKey signatures the emulator's
 * way. The remaining tests run against the storage emulator at TestSupport::azuriteBlobUrl and are
 * skipped when that is unset. useBlobService sets YSJ_STORAGE_BLOB and builds a new client with
 * the fixed account and key, and init draws a random prefix so that names from separate runs do
 * not clash. blobs and containers wrap the callback fetches in waitForReply and return a Page,
 * while create, put and removeBlob return the error from waitForStorageError. Recorder takes the
 * delegate calls that arrive when no handler is given.
 */
#include "FixtureServer.h"
#include "StorageWait.h"
#include "TestSupport.h"
#include "WACloudStorageClient.h"

#include <QRandomGenerator>
#include <QTest>

// The account and key equal FixtureServer's default fields, so signed requests pass its signature
// check.
static const char kAccount[] = "devstoreaccount1";
static const char kKey[] = "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==";

// Each delegate call overwrites the last result and bumps calls, which the tests poll with
// QTRY_COMPARE_WITH_TIMEOUT.
class Recorder : public WACloudStorageClientDelegate
{
public:
    QList<WABlob::Ptr> blobs;
    WAResultContinuation::Ptr continuation;
    WACloudURLRequest::Ptr failedRequest;
    WAError error;
    int calls = 0;
    void storageClientDidFetchBlobs(WACloudStorageClient *, const QList<WABlob::Ptr> &b, const WABlobContainer::Ptr &,
                                    const WAResultContinuation::Ptr &c) override
    {
        blobs = b;
        continuation = c;
        ++calls;
    }
    void storageClientDidFailRequest(WACloudStorageClient *, const WACloudURLRequest::Ptr &request,
                                     const WAError &e) override
    {
        failedRequest = request;
        error = e;
        ++calls;
    }
};

class TestCloudListings : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    WACloudStorageClient::Ptr m_client;
    QString m_prefix;

    static QString unique(const QString &stem)
    {
        // A 64-bit random number is added in lower-case hex, so "ls" becomes "ls" followed by up
        // to sixteen hex digits.
        return stem + QString::number(QRandomGenerator::global()->generate64(), 16);
    }

    void useBlobService(const QString &url)
    {
        // The variable is set before the client is built, and cleanup unsets it again.
        qputenv("YSJ_STORAGE_BLOB", url.toUtf8());
        m_client = WACloudStorageClient::storageClientWithCredential(
            WAAuthenticationCredential::credentialWithAzureServiceAccount(kAccount, kKey));
    }

    WAError create(const WABlobContainer::Ptr &container)
    {
        return waitForStorageError([&](auto h) { m_client->addBlobContainer(container, h); });
    }

    WAError put(const WABlobContainer::Ptr &container, const QString &name, const QByteArray &data)
    {
        auto blob = std::make_shared<WABlob>(name);
        blob->setContentData(data);
        blob->setContentType("text/plain");
        // The value comes first and the name second: this stores owner=me, which the listings
        // later read back from metadata.
        blob->setValue("me", "owner");
        return waitForStorageError([&](auto h) { m_client->addBlob(blob, container, h); });
    }

    // One struct serves both listings; the list a listing does not fill stays empty.
    struct Page
    {
        QList<WABlob::Ptr> blobs;
        QList<WABlobContainer::Ptr> containers;
        WAResultContinuation::Ptr continuation;
        WAError error;
    };

    Page blobs(const WABlobFetchRequest::Ptr &request)
    {
        return waitForReply<Page>([&](std::function<void(Page)> reply) {
            // The handler fills only blobs, the continuation and the error, and leaves containers
            // empty.
            m_client->fetchBlobsWithRequest(request, [reply](const QList<WABlob::Ptr> &b,
                                                             const WAResultContinuation::Ptr &c,
                                                             const WAError &e) { reply({b, {}, c, e}); });
        });
    }

    Page containers(const WABlobContainerFetchRequest::Ptr &request)
    {
        return waitForReply<Page>([&](std::function<void(Page)> reply) {
            m_client->fetchBlobContainersWithRequest(request, [reply](const QList<WABlobContainer::Ptr> &c,
                                                                      const WAResultContinuation::Ptr &k,
                                                                      const WAError &e) { reply({{}, c, k, e}); });
        });
    }

    WAError removeBlob(const WABlob::Ptr &blob)
    {
        return waitForStorageError([&](auto h) { m_client->deleteBlob(blob, h); });
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // Each test gets a new prefix, so containers left behind by an earlier test do not show up
        // in its listings.
        m_prefix = unique("ls");
    }

    void cleanup()
    {
        // The client is dropped before the home it was made under.
        m_client.reset();
        m_home.reset();
        qunsetenv("YSJ_STORAGE_BLOB");
        qunsetenv("YSJ_STORAGE_TIMEOUT_SECONDS");
    }

    // The listing's query parameters, in the order the service documents, only when given; every
    // value escaped alike (the fixture checks the signature as the emulator does).
    void listingRequests_data()
    {
        QTest::addColumn<bool>("containers");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<quint64>("max");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<bool>("flat");
        QTest::addColumn<QString>("expected");
        // With nothing given, only comp and include appear.
        QTest::newRow("containers, nothing given") << true << "" << quint64(0) << "" << false
                                                   << "/devstoreaccount1/?comp=list&include=metadata";
        // For containers the order is prefix, maxresults, marker; "a b&c" becomes "a%20b%26c", and
        // the slashes in the marker become %2F.
        QTest::newRow("containers, all given") << true << "a b&c" << quint64(5) << "/devstoreaccount1/x" << false
            << "/devstoreaccount1/?comp=list&include=metadata&prefix=a%20b%26c&maxresults=5"
               "&marker=%2Fdevstoreaccount1%2Fx";
        QTest::newRow("blobs, flat") << false << "" << quint64(0) << "" << true
                                     << "/devstoreaccount1/mixed?comp=list&restype=container&include=metadata";
        // For blobs the order is maxresults, delimiter, prefix, marker; a hierarchical listing
        // adds delimiter=%2F, which a flat one leaves out.
        QTest::newRow("blobs, hierarchy, all given") << false << "d/" << quint64(2) << "m1" << false
            << "/devstoreaccount1/mixed?comp=list&restype=container&include=metadata&maxresults=2&delimiter=%2F"
               "&prefix=d%2F&marker=m1";
        // '+' is sent as %2B, so the fixture, which reads a bare '+' as a space, decodes it back
        // to '+' and the signature holds.
        QTest::newRow("blobs, plus and ampersand") << false << "a+b" << quint64(0) << "a&1.txt" << true
            << "/devstoreaccount1/mixed?comp=list&restype=container&include=metadata&prefix=a%2Bb&marker=a%261.txt";
    }

    void listingRequests()
    {
        QFETCH(bool, containers);
        QFETCH(QString, prefix);
        QFETCH(quint64, max);
        QFETCH(QString, marker);
        QFETCH(bool, flat);
        QFETCH(QString, expected);
        FixtureServer server;
        // Every request gets an empty listing whose NextMarker is empty.
        server.reply = [](const FixtureServer::Request &) {
            return FixtureServer::Reply{200, "application/xml",
                                        "<?xml version=\"1.0\"?><EnumerationResults><NextMarker/></EnumerationResults>"};
        };
        useBlobService(server.url());
        // An empty marker gives a default continuation; any other marker gives a container-marker
        // continuation of type 1.
        const auto continuation = marker.isEmpty() ? std::make_shared<WAResultContinuation>()
                                                   : WAResultContinuation::initWithContainerMarker(marker, 1);
        Page page;
        if (containers) {
            auto request = WABlobContainerFetchRequest::fetchRequestWithResultContinuation(continuation);
            request->prefix = prefix;
            request->maxResult = max;
            page = this->containers(request);
        } else {
            // The container is named "MiXed", yet the expected paths hold "mixed", so the name is
            // lower-cased on the way out.
            auto request = WABlobFetchRequest::fetchRequestWithContainer(std::make_shared<WABlobContainer>("MiXed"),
                                                                         continuation);
            request->prefix = prefix;
            request->maxResult = max;
            request->useFlatListing = flat;
            page = blobs(request);
        }
        QVERIFY(!page.error);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(QString(server.requests[0].target), expected);
        // Listing requests carry x-ms-blob-type as well.
        QCOMPARE(server.requests[0].headers.value("x-ms-blob-type"), QByteArray("BlockBlob"));
        // An empty NextMarker: a continuation without a marker, of the listing's type.
        QVERIFY(page.continuation);
        QVERIFY(page.continuation->nextMarker().isEmpty());
        // A container listing reports type 3 and a blob listing type 1.
        QCOMPARE(page.continuation->continuationType(), containers ? 3 : 1);
        QVERIFY(!page.continuation->hasContinuation());
    }

    void continuationKinds()
    {
        // A default continuation has type 0. A container-marker continuation reports no
        // continuation even when it has a marker, while table-key and partition-key ones do, with
        // types 4 and 5.
        QCOMPARE(WAResultContinuation().continuationType(), 0);
        QVERIFY(!WAResultContinuation::initWithContainerMarker("m", 1)->hasContinuation());
        QVERIFY(WAResultContinuation::initWithNextTableKey("t")->hasContinuation());
        QCOMPARE(WAResultContinuation::initWithNextTableKey("t")->continuationType(), 4);
        const auto entity = WAResultContinuation::initWithNextParitionKey("p", "");
        QVERIFY(entity->hasContinuation());
        QCOMPARE(entity->continuationType(), 5);
    }

    void containerPagesAndDeletion()
    {
        // Needs the running emulator, so the test is skipped when no address is configured.
        if (TestSupport::azuriteBlobUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_BLOB unset)");
        useBlobService(TestSupport::azuriteBlobUrl());
        auto first = std::make_shared<WABlobContainer>(m_prefix + "a");
        first->setValue("me", "owner");
        QVERIFY(!create(first));
        QVERIFY(!create(std::make_shared<WABlobContainer>(m_prefix + "b")));

        auto request = WABlobContainerFetchRequest::fetchRequest();
        request->prefix = m_prefix;
        // One result per page forces a second page for the second container.
        request->maxResult = 1;
        Page page = containers(request);
        QVERIFY2(!page.error, qPrintable(page.error.toString()));
        QCOMPARE(page.containers.size(), 1);
        QCOMPARE(page.containers[0]->name(), m_prefix + "a");
        QCOMPARE(page.containers[0]->metadata().value("owner").toString(), QString("me"));
        // The Etag is reported among the container's properties.
        QVERIFY(!page.containers[0]->properties().value("Etag").toString().isEmpty());
        QCOMPARE(page.continuation->continuationType(), 3);
        QVERIFY(!page.continuation->nextMarker().isEmpty());

        auto next = WABlobContainerFetchRequest::fetchRequestWithResultContinuation(page.continuation);
        next->prefix = m_prefix;
        next->maxResult = 1;
        page = containers(next);
        QVERIFY(!page.error);
        QCOMPARE(page.containers.size(), 1);
        QCOMPARE(page.containers[0]->name(), m_prefix + "b");
        // The last page comes with an empty marker.
        QVERIFY(page.continuation->nextMarker().isEmpty());

        // Deleting takes the name with capitals; a second deletion is the service's error.
        auto upper = std::make_shared<WABlobContainer>((m_prefix + "b").toUpper());
        // deleteBlobContainer returns true when it accepts the request; the handler h brings the
        // service's result.
        const auto removeUpper = [&](auto h) { QVERIFY(m_client->deleteBlobContainer(upper, h)); };
        WAError deleted = waitForStorageError(removeUpper);
        QVERIFY2(!deleted, qPrintable(deleted.toString()));
        deleted = waitForStorageError(removeUpper);
        // A second deletion fails with 404 and the reason code ContainerNotFound.
        QCOMPARE(deleted.code(), 404);
        QCOMPARE(deleted.azureReasonCode(), QString("ContainerNotFound"));
        // A maxResult of 0 sends no maxresults, so a single page lists the one container left.
        request->maxResult = 0;
        page = containers(request);
        QCOMPARE(page.containers.size(), 1);
    }

    void blobPagesFetchAndDelete()
    {
        if (TestSupport::azuriteBlobUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_BLOB unset)");
        useBlobService(TestSupport::azuriteBlobUrl());
        auto container = std::make_shared<WABlobContainer>(m_prefix);
        QVERIFY(!create(container));
        QVERIFY(!put(container, "a.txt", "alpha"));
        QVERIFY(!put(container, "d/b.txt", "beta"));
        QVERIFY(!put(container, "d/c.txt", "gamma"));

        // Flat: every blob, in pages of two.
        auto request = WABlobFetchRequest::fetchRequestWithContainer(container);
        request->useFlatListing = true;
        // Three blobs in pages of two: "a.txt" and "d/b.txt" first, then "d/c.txt".
        request->maxResult = 2;
        Page page = blobs(request);
        QVERIFY2(!page.error, qPrintable(page.error.toString()));
        QCOMPARE(page.blobs.size(), 2);
        QCOMPARE(page.continuation->continuationType(), 1);
        QVERIFY(!page.continuation->nextMarker().isEmpty());
        const WABlob::Ptr a = page.blobs[0];
        QCOMPARE(a->name(), QString("a.txt"));
        QCOMPARE(a->containerName(), m_prefix);
        QCOMPARE(a->contentType(), QString("text/plain"));
        // Content-Length is "5", the size of "alpha", and comes back as text.
        QCOMPARE(a->properties().value("Content-Length").toString(), QString("5"));
        QCOMPARE(a->properties().value("BlobType").toString(), QString("BlockBlob"));
        QVERIFY(a->properties().contains("Etag"));
        QCOMPARE(a->metadata().value("owner").toString(), QString("me"));

        auto next = WABlobFetchRequest::fetchRequestWithContainer(container, page.continuation);
        next->useFlatListing = true;
        next->maxResult = 2;
        Page rest = blobs(next);
        QVERIFY(!rest.error);
        QCOMPARE(rest.blobs.size(), 1);
        QCOMPARE(rest.blobs[0]->name(), QString("d/c.txt"));
        QVERIFY(rest.continuation->nextMarker().isEmpty());

        // Hierarchy: only the first level; a prefix narrows it.
        Page top = blobs(WABlobFetchRequest::fetchRequestWithContainer(container));
        QVERIFY2(!top.error, qPrintable(top.error.toString()));
        QCOMPARE(top.blobs.size(), 1);
        QCOMPARE(top.blobs[0]->name(), QString("a.txt"));
        auto folder = WABlobFetchRequest::fetchRequestWithContainer(container);
        folder->prefix = "d/";
        QCOMPARE(blobs(folder).blobs.size(), 2);

        // Content of a listed blob.
        auto [data, error] = fetchBlobContent(m_client, rest.blobs[0]);
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(data, QByteArray("gamma"));
        QVERIFY(!removeBlob(rest.blobs[0]));
        // After the deletion, a fetch gives 404 and empty data, and a second deletion also gives
        // 404.
        auto [gone, missing] = fetchBlobContent(m_client, rest.blobs[0]);
        QCOMPARE(missing.code(), 404);
        QVERIFY(gone.isEmpty());
        QCOMPARE(removeBlob(rest.blobs[0]).code(), 404);
        // The first flat request, used again, now finds only the two blobs that remain.
        QCOMPARE(blobs(request).blobs.size(), 2);

        // Without an account credential's proxy, fetching by address is not offered.
        bool called = false;
        // Without the proxy, fetchBlobDataFromURL returns false and never calls the handler; the
        // short wait gives any queued call a chance to show.
        QVERIFY(!m_client->fetchBlobDataFromURL(a->URL(), [&](const QByteArray &, const WAError &) { called = true; }));
        QTest::qWait(50);
        QVERIFY(!called);
    }

    // Without a handler the delegate hears of success and of failure, with the failed request.
    void delegateForm()
    {
        if (TestSupport::azuriteBlobUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_BLOB unset)");
        useBlobService(TestSupport::azuriteBlobUrl());
        auto container = std::make_shared<WABlobContainer>(m_prefix);
        QVERIFY(!create(container));
        QVERIFY(!put(container, "x.txt", "x"));
        Recorder recorder;
        // The delegate is a plain pointer, and the recorder outlives every fetch in this test.
        m_client->setDelegate(&recorder);
        // No handler is given, so the result goes to the delegate.
        m_client->fetchBlobsWithRequest(WABlobFetchRequest::fetchRequestWithContainer(container));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls, 1, 20000);
        QCOMPARE(recorder.blobs.size(), 1);
        QVERIFY(recorder.continuation);
        m_client->fetchBlobsWithRequest(
            WABlobFetchRequest::fetchRequestWithContainer(std::make_shared<WABlobContainer>(m_prefix + "none")));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.calls, 2, 20000);
        QCOMPARE(recorder.error.code(), 404);
        QVERIFY(recorder.failedRequest);
        // The failed request is the one for the missing container, so its path ends with that
        // name.
        QVERIFY(recorder.failedRequest->url().path().endsWith(m_prefix + "none"));
    }
};

QTEST_GUILESS_MAIN(TestCloudListings)
#include "tst_cloudlistings.moc"
