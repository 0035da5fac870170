/*
 * Checks how the storage client talks to a storage proxy, with a local FixtureServer whose
 * answer() replies by request path, both as the proxy and as the storage it signs addresses for.
 * init() logs in synchronously against that server, builds the client and then clears the request
 * log, so each test counts only its own requests. Tests run an operation through wait(), which
 * blocks until the completion handler reports an error or none, then inspect m_server->requests
 * for method, target, headers and body. An operation on stored content first asks the proxy for a
 * signed address under /store/ and then uses it, so it shows up as two recorded requests.
 */
#include "FixtureServer.h"
#include "StorageWait.h"
#include "TestSupport.h"
#include "WACloudStorageClient.h"

#include <QScopeGuard>
#include <QTest>

// The storage proxy's replies: a container collection and a blob collection in a default
// namespace, a container's signed address, and the login's token.
static const QByteArray kContainers =
    "<CloudBlobContainerCollection xmlns=\"urn:proxy\"><Containers>"
    "<Container><Name>photos</Name><Url>http://h/acct/photos</Url></Container>"
    "<Container><Name>logs</Name><Url>http://h/acct/logs</Url></Container>"
    "</Containers></CloudBlobContainerCollection>";

// Each test starts from init()'s logged-in client with an empty request log; cleanup() releases
// the client and credential before the server they send to.
class TestCloudProxy : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Recreated for every test; its reply callback captures this, and answer() builds addresses
    // from this server's url().
    std::unique_ptr<FixtureServer> m_server;
    // Holds the token "tok-1" from init()'s login, which every proxied request is expected to
    // carry as the authtoken header.
    WAAuthenticationCredential::Ptr m_credential;
    WACloudStorageClient::Ptr m_client;

    // Built per call rather than as a static like kContainers, because each blob's Url must point
    // back at this server's runtime address so a fetch after the listing lands on /store/.
    QByteArray blobsReply() const
    {
        // Only the first blob has Properties; the second, "a b", has no Properties and a Url with
        // the space encoded as %20, which signedAddresses() expects the client to request
        // verbatim.
        return "<BlobCollection xmlns=\"urn:proxy\"><Blobs>"
               "<Blob><Name>a</Name><Url>" + m_server->url("/store/photos/a?sig=1").toUtf8() + "</Url>"
               "<Properties><Content-Length>3</Content-Length><Content-Type>text/plain</Content-Type></Properties>"
               "</Blob>"
               "<Blob><Name>a b</Name><Url>" + m_server->url("/store/photos/a%20b?sig=2").toUtf8() + "</Url></Blob>"
               "</Blobs></BlobCollection>";
    }

    FixtureServer::Reply answer(const FixtureServer::Request &r) const
    {
        // Drops the query so routing looks only at the path:
        // "/SharedAccessSignatureService/blob?containerName=photos" becomes
        // "/SharedAccessSignatureService/blob"; with no '?', indexOf gives -1 and the whole target
        // is kept.
        const QByteArray path = r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'));
        if (path == "/AuthenticationService/login") {
            // Only the password "wrong" is refused with 401; any other login gets the token tok-1
            // inside a serialization string element.
            if (r.body.contains("<Password>wrong</Password>"))
                return {401, "text/plain", ""};
            return {200, "application/xml",
                    "<string xmlns=\"http://schemas.microsoft.com/2003/10/Serialization/\">tok-1</string>"};
        }
        if (path == "/SharedAccessSignatureService/containers")
            return {200, "application/xml", kContainers};
        if (path == "/SharedAccessSignatureService/blob")
            return {200, "application/xml", blobsReply()};
        // The "denied" and "closed" paths must be matched before the generic container prefix
        // below, or they would get the normal signed address.
        if (path == "/SharedAccessSignatureService/container/denied")
            return {403, "application/xml", "<Error><Code>AuthFailed</Code><Message>no access</Message></Error>"};
        // Port 1 on loopback takes no connection, so an operation fails only after its signature
        // step succeeds.
        if (path == "/SharedAccessSignatureService/container/closed") // storage that cannot be reached
            return {200, "application/xml",
                    "<string xmlns=\"urn:s\">http://127.0.0.1:1/store/closed?sv=1&amp;sig=x%2By</string>"};
        // The query comes XML-escaped as &amp;; the tests expect the client to send it unescaped
        // as "sv=1&sig=x%2By" after the container address plus blob name.
        if (path.startsWith("/SharedAccessSignatureService/container/"))
            return {200, "application/xml",
                    "<string xmlns=\"urn:s\">" + m_server->url("/store/photos").toUtf8() + "?sv=1&amp;sig=x%2By</string>"};
        // PUT gets 201 as storage gives it, GET gets the three bytes "abc", and any other method
        // an empty 200.
        if (path.startsWith("/store/")) // as storage answers: a stored blob is 201 Created
            return {r.method == "PUT" ? 201 : 200, "application/octet-stream",
                    r.method == "GET" ? QByteArray("abc") : QByteArray()};
        // Any other path, such as the queue and table proxy paths, gets an empty 200, so those
        // operations succeed with nothing to parse.
        return {200, "application/xml", ""};
    }

    WAError wait(const std::function<void(std::function<void(const WAError &)>)> &operation)
    {
        return waitForStorageError(operation);
    }

    // Callers must have at least one request recorded; QList::last() requires a non-empty list.
    const FixtureServer::Request &last() const { return m_server->requests.last(); }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_server = std::make_unique<FixtureServer>();
        m_server->reply = [this](const FixtureServer::Request &r) { return answer(r); };
        WAError error;
        m_credential = WAAuthenticationCredential::authenticateCredentialSynchronousWithProxyURL(
            QUrl(m_server->url("/")), "wang&li", "pw", &error);
        QVERIFY2(m_credential, qPrintable(error.localizedDescription()));
        m_client = WACloudStorageClient::storageClientWithCredential(m_credential);
        // Clears init()'s login POST so that requestShapes() can require exactly one request per
        // operation.
        m_server->requests.clear();
    }

    void cleanup()
    {
        m_client.reset();
        m_credential.reset();
        m_server.reset();
        m_home.reset();
        qunsetenv("YSJ_STORAGE_TIMEOUT_SECONDS");
    }

    void login()
    {
        // A server of its own, so its request log holds only this test's login requests.
        FixtureServer server;
        server.reply = [this](const FixtureServer::Request &r) { return answer(r); };
        WAError error;
        auto credential = WAAuthenticationCredential::authenticateCredentialSynchronousWithProxyURL(
            QUrl(server.url("/")), "wang&li", "pw", &error);
        QVERIFY(credential && !error);
        QCOMPARE(credential->token(), QString("tok-1"));
        const FixtureServer::Request &sent = server.requests.last();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.target, QByteArray("/AuthenticationService/login"));
        QCOMPARE(sent.headers.value("content-type"), QByteArray("text/xml; charset=utf-8"));
        // The user name's "&" must arrive XML-escaped, and the password element precedes the user
        // name.
        QVERIFY(sent.body.contains("<Password>pw</Password><UserName>wang&amp;li</UserName>"));

        // Records the asynchronous login's outcome: a count of successes and the last failure's
        // error.
        struct Delegate : WAAuthenticationDelegate
        {
            int succeeded = 0;
            WAError failed;
            void loginDidSucceed() override { ++succeeded; }
            void loginDidFailWithError(const WAError &error) override { failed = error; }
        } delegate;
        // The asynchronous login returns its credential at once; QTRY_COMPARE runs the event loop
        // until the delegate reports the 401.
        auto refused =
            WAAuthenticationCredential::authenticateCredentialWithProxyURL(QUrl(server.url("/")), "u", "wrong", &delegate);
        QTRY_COMPARE(delegate.failed.code(), 401);
        // After a refusal the credential holds no token and keeps the 401 as its authError().
        QVERIFY(refused->token().isEmpty());
        QCOMPARE(refused->authError().code(), 401);
        // The same delegate is reused; succeeded was still 0, so 1 means this login alone
        // succeeded.
        WAAuthenticationCredential::authenticateCredentialWithProxyURL(QUrl(server.url("/")), "u", "pw", &delegate);
        QTRY_COMPARE(delegate.succeeded, 1);
    }

    // Every proxied request carries the login token (or the access token) and no account
    // signature; queue and table requests go to the proxy's own paths.
    void requestShapes_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("container listing") << "containers" << QByteArray("GET")
                                           << QByteArray("/SharedAccessSignatureService/containers?containerPrefix=ph");
        // Looked up by the name "Logs", the request is expected to carry the lowercase prefix
        // "logs".
        QTest::newRow("container look-up") << "lookup" << QByteArray("GET")
                                           << QByteArray("/SharedAccessSignatureService/containers?containerPrefix=logs");
        // "New One" is expected lowercased with its space encoded, plus the create flag and a
        // private default.
        QTest::newRow("container creation")
            << "create" << QByteArray("PUT")
            << QByteArray("/SharedAccessSignatureService/container/new%20one?createIfNotExists=true&isPublic=false");
        QTest::newRow("container deletion") << "deleteContainer" << QByteArray("DELETE")
                                            << QByteArray("/SharedAccessSignatureService/container/photos");
        // The prefix "2016/" must go with its slash encoded as %2F.
        QTest::newRow("blob listing, flat, prefix")
            << "blobs" << QByteArray("GET")
            << QByteArray("/SharedAccessSignatureService/blob?containerName=photos&useFlatBlobListing=true&blobPrefix=2016%2F");
        QTest::newRow("queue listing") << "queues" << QByteArray("GET") << QByteArray("/AzureQueuesProxy.axd?comp=list");
        QTest::newRow("queue message") << "message" << QByteArray("POST") << QByteArray("/AzureQueuesProxy.axd/jobs/messages");
        QTest::newRow("table listing") << "tables" << QByteArray("GET") << QByteArray("/AzureTablesProxy.axd/Tables");
    }

    void requestShapes()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QList<WABlobContainer::Ptr> containers;
        QList<WABlob::Ptr> blobs;
        WABlobContainer::Ptr found;
        // Each branch hands the completion error to done; list results are copied into the locals
        // for the checks after the request checks.
        const WAError error = wait([&](auto done) {
            if (operation == "containers") {
                auto request = WABlobContainerFetchRequest::fetchRequest();
                request->prefix = "ph";
                m_client->fetchBlobContainersWithRequest(
                    request, [done, &containers](const auto &list, const auto &continuation, const WAError &e) {
                        // A single page: a continuation object is given, but its marker is null.
                        QVERIFY(continuation && continuation->nextMarker().isNull());
                        containers = list;
                        done(e);
                    });
            } else if (operation == "lookup") {
                m_client->fetchBlobContainerNamed("Logs", [done, &found](const auto &container, const WAError &e) {
                    found = container;
                    done(e);
                });
            } else if (operation == "create") {
                auto container = std::make_shared<WABlobContainer>("New One");
                container->setCreateIfNotExists(true);
                m_client->addBlobContainer(container, done);
            } else if (operation == "deleteContainer") {
                m_client->deleteBlobContainer(std::make_shared<WABlobContainer>("Photos"), done);
            } else if (operation == "blobs") {
                auto request = WABlobFetchRequest::fetchRequestWithContainer(std::make_shared<WABlobContainer>("photos"));
                request->useFlatListing = true;
                request->prefix = "2016/";
                m_client->fetchBlobsWithRequest(request, [done, &blobs](const auto &list, const auto &, const WAError &e) {
                    blobs = list;
                    done(e);
                });
            } else if (operation == "queues") {
                m_client->fetchQueuesWithRequest(WAQueueFetchRequest::fetchRequest(),
                                                 [done](const auto &, const auto &, const WAError &e) { done(e); });
            } else if (operation == "message") {
                m_client->addMessageToQueue("hi", "jobs", done);
            } else if (operation == "tables") {
                m_client->fetchTables([done](const QStringList &, const WAError &e) { done(e); });
            }
        });
        QVERIFY(!error);
        // Exactly one request per operation: none of these follows up at a signed /store/ address.
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(last().method, method);
        QCOMPARE(last().target, target);
        QCOMPARE(last().headers.value("authtoken"), QByteArray("tok-1"));
        QCOMPARE(last().headers.value("accept-encoding"), QByteArray("identity"));
        // The proxy path replaces account signing, so no Authorization header may be sent
        // alongside the token.
        QVERIFY(!last().headers.contains("authorization"));

        if (operation == "containers") {
            QCOMPARE(containers.size(), 2);
            QCOMPARE(containers[1]->name(), QString("logs"));
            QCOMPARE(containers[1]->URL(), QUrl("http://h/acct/logs"));
        } else if (operation == "lookup") {
            QVERIFY(found);
            QCOMPARE(found->name(), QString("logs"));
        } else if (operation == "blobs") {
            QCOMPARE(blobs.size(), 2);
            QCOMPARE(blobs[0]->name(), QString("a"));
            QCOMPARE(blobs[0]->containerName(), QString("photos"));
            // Property values are kept as the listing's text, so Content-Length is the string "3".
            QCOMPARE(blobs[0]->properties().value("Content-Length"), QVariant("3"));
            QVERIFY(blobs[0]->contentType().isEmpty()); // the proxy's listing sets none
            QVERIFY(blobs[1]->properties().isEmpty());
        } else if (operation == "message") {
            // Queue messages, unlike the other shapes here, carry the storage version header.
            QCOMPARE(last().headers.value("x-ms-version"), QByteArray("2011-08-18"));
        }
    }

    void accessTokenCredential()
    {
        const QByteArray claims = "name=Zhang";
        // The security token is an XML document holding the Base64 claims, HTML-escaped as a
        // whole; the client must unescape it and decode the claims to send "OAuth name=..." as
        // Authorization.
        const QString securityToken =
            QString("<?xml version=\"1.0\"?><t>" + claims.toBase64() + "</t>").toHtmlEscaped();
        auto token = std::make_shared<WACloudAccessToken>(QVariantMap{{"securityToken", securityToken}}, nullptr);
        auto credential = WAAuthenticationCredential::authenticateCredentialWithProxyURL(QUrl(m_server->url("/")), token);
        QVERIFY(credential->usesProxy());
        QCOMPARE(credential->accessToken(), token);
        auto client = WACloudStorageClient::storageClientWithCredential(credential);
        // The container "x" takes the generic container route, so the delete succeeds and its
        // request is the one inspected.
        QVERIFY(!wait([&](auto done) { client->deleteBlobContainer(std::make_shared<WABlobContainer>("x"), done); }));
        QCOMPARE(last().headers.value("authorization"), "OAuth " + claims);
        QVERIFY(!last().headers.contains("authtoken"));
    }

    // Content is read, stored and deleted at the address the proxy signs, without the login token.
    void signedAddresses()
    {
        // A blob known only by name and container: fetching it first lists the container by that
        // name to learn its signed Url.
        auto blob = std::make_shared<WABlob>("a b", QString(), "photos");
        QByteArray data;
        QVERIFY(!wait([&](auto done) {
            m_client->fetchBlobData(blob, [done, &data](const QByteArray &d, const WAError &e) {
                data = d;
                done(e);
            });
        }));
        QCOMPARE(m_server->requests.size(), 2);
        QCOMPARE(m_server->requests[0].target,
                 QByteArray("/SharedAccessSignatureService/blob?containerName=photos&blobPrefix=a%20b"));
        // The address is the second listing entry's Url, used as given, with the %20 and its own
        // sig=2.
        QCOMPARE(last().target, QByteArray("/store/photos/a%20b?sig=2"));
        QVERIFY(!last().headers.contains("authtoken"));
        QCOMPARE(data, QByteArray("abc"));

        m_server->requests.clear();
        QVERIFY(!wait([&](auto done) { m_client->deleteBlob(blob, done); }));
        QCOMPARE(m_server->requests.size(), 2);
        // Deletion signs the container rather than the blob, then appends the blob name to the
        // container's signed address.
        QCOMPARE(m_server->requests[0].target, QByteArray("/SharedAccessSignatureService/container/photos"));
        QCOMPARE(last().method, QByteArray("DELETE"));
        QCOMPARE(last().target, QByteArray("/store/photos/a%20b?sv=1&sig=x%2By"));
        QVERIFY(!last().headers.contains("authtoken"));

        m_server->requests.clear();
        auto upload = std::make_shared<WABlob>("c/d.txt");
        upload->setContentData("hello");
        upload->setContentType("text/plain");
        QVERIFY(!wait([&](auto done) { m_client->addBlob(upload, std::make_shared<WABlobContainer>("Photos"), done); }));
        QCOMPARE(last().method, QByteArray("PUT"));
        // The "/" in "c/d.txt" is encoded as %2F in the path, ahead of the container signature's
        // query.
        QCOMPARE(last().target, QByteArray("/store/photos/c%2Fd.txt?sv=1&sig=x%2By"));
        QCOMPARE(last().headers.value("x-ms-blob-type"), QByteArray("BlockBlob"));
        QCOMPARE(last().headers.value("content-type"), QByteArray("text/plain"));
        QCOMPARE(last().body, QByteArray("hello"));

        // By address: a plain GET.
        m_server->requests.clear();
        // fetchBlobDataFromURL() reports whether it started; its result is ignored here, and
        // QTRY_COMPARE waits for the request to arrive.
        QVERIFY(m_client->fetchBlobDataFromURL(QUrl(m_server->url("/store/x")), [](const QByteArray &, const WAError &) {}));
        QTRY_COMPARE(m_server->requests.size(), 1);
        QVERIFY(!last().headers.contains("authtoken"));
    }

    // A signed address is used but never shown: no message and no error holds its query.
    void signatureStaysOutOfMessages()
    {
        // Static because QtMessageHandler is a plain function pointer, so the capture-less lambda
        // can reach only static storage.
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; });
        // Restores the previous handler even when a QVERIFY below returns early.
        auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        auto blob = std::make_shared<WABlob>("a b", QString(), "photos");
        QVERIFY(!wait([&](auto done) {
            m_client->fetchBlobData(blob, [done](const QByteArray &, const WAError &e) { done(e); });
        }));
        QVERIFY(!wait([&](auto done) { m_client->deleteBlob(blob, done); }));
        const WAError unreachable = wait([&](auto done) {
            // The "closed" container signs an unreachable address, producing an error whose texts
            // could carry the signed query.
            m_client->deleteBlob(std::make_shared<WABlob>("a", QString(), "closed"), done);
        });
        QVERIFY(unreachable);
        qInstallMessageHandler(previous);
        // The handler was already restored by hand, so the guard must not restore it again.
        restore.dismiss();
        QByteArrayList targets;
        for (const FixtureServer::Request &r : m_server->requests)
            targets << r.target;
        QVERIFY(targets.contains("/store/photos/a%20b?sv=1&sig=x%2By")); // signed, as sent
        // Logging must still show the blob's path, only without its query.
        QVERIFY(!messages.filter("/store/photos/a").isEmpty()); // and shown
        // The error's three texts are checked together with the logged messages, so neither may
        // contain "sig=".
        messages << unreachable.toString() << unreachable.localizedDescription()
                 << unreachable.localizedFailureReason();
        QCOMPARE(messages.filter("sig="), QStringList());
    }

    void firstStepFailures()
    {
        // A refused signature request ends the operation with its error; nothing else is sent.
        const WAError refused = wait([&](auto done) {
            // The "denied" container's signature request answers 403; one recorded request means
            // the DELETE was never sent.
            m_client->deleteBlob(std::make_shared<WABlob>("a", QString(), "denied"), done);
        });
        QCOMPARE(refused.code(), 403);
        QCOMPARE(m_server->requests.size(), 1);

        // A blob the proxy does not list is reported, not fetched from an empty address.
        m_server->requests.clear();
        const WAError missing = wait([&](auto done) {
            // "zzz" is not in blobsReply(), so no address is found and the operation must end with
            // an error after the listing alone.
            m_client->fetchBlobData(std::make_shared<WABlob>("zzz", QString(), "photos"),
                                    [done](const QByteArray &, const WAError &e) { done(e); });
        });
        QVERIFY(missing);
        QCOMPARE(m_server->requests.size(), 1);
    }
};

// A GUI-less test application; its event loop is what wait() and QTRY_COMPARE run while the
// replies arrive.
QTEST_GUILESS_MAIN(TestCloudProxy)
#include "tst_cloudproxy.moc"
