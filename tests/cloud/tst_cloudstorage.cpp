#include "NotificationCenter.h"
#include "StorageRelay.h"
#include "StorageWait.h"
#include "TestSupport.h"
#include "URLEncode.h"
#include "UserDefaults.h"
#include "VRDUploadProgress.h"
#include "WACloudStorageClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

static const char kAccount[] = "devstoreaccount1";
static const char kKey[] = "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==";
static const qint64 kBlock = WACloudStorageClient::kBlockSize;

static QByteArray fileBytes(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    // Distinct content per run, so no block matches a cache entry of another test.
    QRandomGenerator *random = QRandomGenerator::global();
    for (qint64 i = 0; i < size; i += 4) {
        const quint32 v = random->generate();
        memcpy(data.data() + i, &v, size_t(qMin<qint64>(4, size - i)));
    }
    return data;
}

class TestCloudStorage : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Relay> m_relay;
    WACloudStorageClient::Ptr m_client;
    WABlobContainer::Ptr m_container;

    void useEndpoint(const QString &url, const QString &key = kKey)
    {
        qputenv("YSJ_STORAGE_BLOB", url.toUtf8());
        m_client = WACloudStorageClient::storageClientWithCredential(
            WAAuthenticationCredential::credentialWithAzureServiceAccount(kAccount, key));
    }

    WAError createContainer(const WABlobContainer::Ptr &container)
    {
        return waitForStorageError([&](auto h) { m_client->addBlobContainer(container, h); });
    }

    std::pair<WABlobContainer::Ptr, WAError> fetchContainer(const QString &name)
    {
        using Reply = std::pair<WABlobContainer::Ptr, WAError>;
        return waitForReply<Reply>([&](std::function<void(Reply)> reply) {
            m_client->fetchBlobContainerNamed(name, [reply](const WABlobContainer::Ptr &container,
                                                            const WAError &error) { reply({container, error}); });
        });
    }

    // Stores a blob the way the upload loop does: from 4 MiB up in blocks from the file, else
    // the bytes in one request. The block upload runs on a thread of its own.
    WAError store(const QString &name, const QString &path)
    {
        auto blob = std::make_shared<WABlob>(name);
        blob->setContentType("application/octet-stream");
        QFile file(path);
        if (file.size() >= kBlock) {
            blob->setFilePath(path);
        } else {
            if (!file.open(QIODevice::ReadOnly))
                return WAError("test", -1, "cannot open");
            blob->setContentData(file.readAll());
        }
        // The handler writes where the wait's frame is not: a reply may outlive a wait in vain.
        const auto result = std::make_shared<std::optional<WAError>>();
        std::unique_ptr<QThread> thread(QThread::create([client = m_client, blob, container = m_container, result] {
            client->addBlob(blob, container, [result](const WAError &error) { *result = error; });
        }));
        thread->start();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished() && result->has_value(), 120000); }();
        if (!thread->isFinished()) {
            // Still sending after the wait gave up: it ends on its own, and goes then.
            QObject::connect(thread.get(), &QThread::finished, thread.get(), &QObject::deleteLater);
            thread.release();
        }
        return result->value_or(WAError("test", -1, "no reply"));
    }

    QByteArray readBack(const QString &name)
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(TestSupport::azuriteBlobUrl() + m_container->name().toLower()
                                                                + "/" + URLEncode::URLEncodePath(name))));
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 60000); }();
        reply->deleteLater();
        return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray("<missing>");
    }

    // Every blob name in the container, from a flat listing.
    QStringList listed()
    {
        auto request = WABlobFetchRequest::fetchRequestWithContainer(m_container);
        request->useFlatListing = true;
        const auto [blobs, error] = waitForReply<std::pair<QList<WABlob::Ptr>, WAError>>(
            [&](std::function<void(std::pair<QList<WABlob::Ptr>, WAError>)> reply) {
                m_client->fetchBlobsWithRequest(request, [reply](const QList<WABlob::Ptr> &b,
                                                                 const WAResultContinuation::Ptr &,
                                                                 const WAError &e) { reply({b, e}); });
            });
        [&] { QVERIFY2(!error, qPrintable(error.toString())); }();
        QStringList names;
        for (const WABlob::Ptr &blob : blobs)
            names << blob->name();
        return names;
    }

    // The block cache's entry of a block of a blob of this test's container.
    QString cacheKey(const QString &blobName, const QByteArray &block) const
    {
        return WACloudStorageClient::md5Content(("/" + m_container->name().toLower() + "/" + blobName).toUtf8()) + "-"
            + WACloudStorageClient::md5Content(block);
    }

    static int cachedBlocks()
    {
        int n = 0;
        for (const QString &key : UserDefaults::suite("AzureBlobCache").keys())
            n += key.contains('-') ? 1 : 0;
        return n;
    }

    QString writeFile(const QString &name, const QByteArray &data)
    {
        const QString path = m_home->path() + "/" + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return {};
        return path;
    }

private slots:
    void init()
    {
        if (TestSupport::azuriteBlobUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_BLOB unset)");
        m_home = std::make_unique<TestHome>();
        qputenv("YSJ_STORAGE_TIMEOUT_SECONDS", "5");
        m_relay = std::make_unique<Relay>(QUrl(TestSupport::azuriteBlobUrl()));
        useEndpoint(m_relay->url());
        m_container = std::make_shared<WABlobContainer>(
            "Up" + QString::number(QRandomGenerator::global()->generate64(), 16));
        m_container->setIsPublic(true);
        QVERIFY(!createContainer(m_container));
        m_relay->requests.clear();
    }

    void cleanup()
    {
        m_client.reset();
        m_relay.reset();
        m_home.reset();
        qunsetenv("YSJ_STORAGE_BLOB");
        qunsetenv("YSJ_STORAGE_TIMEOUT_SECONDS");
    }

    void containersAndSmallBlob()
    {
        // Listed under its lower-case name, found by the name with capitals.
        auto [found, error] = fetchContainer(m_container->name());
        QVERIFY2(!error, qPrintable(error.toString()));
        QVERIFY(found);
        QCOMPARE(found->name(), m_container->name().toLower());
        auto [missing, error2] = fetchContainer("nosuchcontainer");
        QVERIFY(!error2);
        QVERIFY(!missing);

        // A second create is the service's conflict.
        const WAError conflict = createContainer(m_container);
        QCOMPARE(conflict.code(), 409);
        QCOMPARE(conflict.azureReasonCode(), QString("ContainerAlreadyExists"));

        QList<QVariantMap> progress;
        NotificationCenter::defaultCenter().addObserver(this, "WACloudFileUploadProgressNotification",
                                                        [&](const Notification &n) { progress << n.userInfo; });
        const QByteArray bytes("hello \0 storage", 15);
        QVERIFY(!store("12_34/small.bin", writeFile("small.bin", bytes)));
        NotificationCenter::defaultCenter().removeObserver(this);
        QCOMPARE(readBack("12_34/small.bin"), bytes);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(VRDUploadProgress::fileName(progress.last()), QString("small.bin"));
        QCOMPARE(VRDUploadProgress::totalBytesWritten(progress.last()), quint64(bytes.size()));
        QCOMPARE(VRDUploadProgress::totalBytesExpectedToWrite(progress.last()), quint64(bytes.size()));
    }

    void blockBoundaries_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("blocks"); // 0: one request
        QTest::newRow("4194303 in one request") << kBlock - 1 << 0;
        QTest::newRow("4194304 in one block") << kBlock << 1;
        QTest::newRow("4194305 in two blocks") << kBlock + 1 << 2;
    }

    void blockBoundaries()
    {
        QFETCH(qint64, size);
        QFETCH(int, blocks);
        const QByteArray data = fileBytes(size);
        const WAError error = store("a/f.bin", writeFile("f.bin", data));
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(m_relay->count("comp=block&"), blocks);
        QCOMPARE(m_relay->count("comp=blocklist"), blocks ? 1 : 0);
        QCOMPARE(m_relay->requests.size(), blocks ? blocks + 1 : 1);
        QCOMPARE(readBack("a/f.bin"), data);
        QVERIFY(UserDefaults::suite("AzureBlobCache").keys().isEmpty());
    }

    // Each block's end goes out at once instead of waiting for the peer's delayed acknowledgement:
    // the client's connections to the service send without Nagle's delay.
    void blocksGoOutWithoutDelay()
    {
        const WAError error = store("d/f.bin", writeFile("f.bin", fileBytes(kBlock + 1)));
        QVERIFY2(!error, qPrintable(error.toString()));
        const quint16 port = quint16(QUrl(m_relay->url()).port());
        int connections = 0;
        const QStringList fds = QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : fds) {
            const int fd = name.toInt();
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sin_family != AF_INET
                || ntohs(peer.sin_port) != port)
                continue;
            int noDelay = 0;
            length = sizeof noDelay;
            QCOMPARE(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
            QVERIFY(noDelay);
            ++connections;
        }
        QVERIFY(connections > 0);
    }

    void resumeSendsOnlyMissingBlocks()
    {
        const QByteArray data = fileBytes(4 * kBlock + 100);
        const QString path = writeFile("five.bin", data);
        // The network drops every try of the third block (the network layer retries on its own).
        QStringList seen;
        m_relay->cut = [&seen](const QString &line) {
            if (!line.contains("comp=block&"))
                return false;
            const QString id = line.section("blockid=", 1).section(' ', 0, 0);
            if (!seen.contains(id))
                seen << id;
            return seen.indexOf(id) >= 2;
        };
        const WAError failed = store("t/five.bin", path);
        QVERIFY(failed);
        QCOMPARE(failed.domain(), QString(WANetworkErrorDomain));
        QCOMPARE(m_relay->blockIds().size(), 3);
        QCOMPARE(m_relay->count("comp=blocklist"), 0);
        QCOMPARE(cachedBlocks(), 2);

        m_relay->cut = nullptr;
        m_relay->requests.clear();
        QList<quint64> progress;
        NotificationCenter::defaultCenter().addObserver(this, "WACloudFileUploadProgressNotification",
            [&](const Notification &n) { progress << VRDUploadProgress::totalBytesWritten(n.userInfo); });
        const WAError error = store("t/five.bin", path);
        NotificationCenter::defaultCenter().removeObserver(this);
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(m_relay->count("comp=block&"), 3);
        QCOMPARE(m_relay->count("comp=blocklist"), 1);
        QVERIFY(progress.size() >= 3);
        QCOMPARE(progress[0], quint64(kBlock));
        QCOMPARE(progress[1], quint64(2 * kBlock));
        QCOMPARE(progress.last(), quint64(data.size()));
        QCOMPARE(QCryptographicHash::hash(readBack("t/five.bin"), QCryptographicHash::Md5),
                 QCryptographicHash::hash(data, QCryptographicHash::Md5));
        QVERIFY(UserDefaults::suite("AzureBlobCache").keys().isEmpty());
    }

    void staleCachedBlockIdIsSentAgain()
    {
        const QByteArray data = fileBytes(kBlock + 10);
        // An id the service no longer holds for this blob.
        UserDefaults::suite("AzureBlobCache")
            .setValue(cacheKey("s/stale.bin", data.left(kBlock)),
                      QString::fromLatin1(QByteArray("blockid0123456789abcdef0123456789abcdef").toBase64()));
        const WAError error = store("s/stale.bin", writeFile("stale.bin", data));
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(m_relay->count("comp=blocklist"), 2);
        QCOMPARE(m_relay->count("comp=block&"), 3);
        QCOMPARE(readBack("s/stale.bin"), data);
        QVERIFY(UserDefaults::suite("AzureBlobCache").keys().isEmpty());
    }

    // Equal content in two blobs: the second never borrows the first's block ids, and its upload
    // leaves the first's cache entries for the first's resume.
    void blockCacheKeepsBlobsApart()
    {
        const QByteArray data = fileBytes(2 * kBlock);
        const QString path = writeFile("twin.bin", data);
        int sent = 0;
        m_relay->cut = [&sent](const QString &line) {
            return line.contains("/one/") && line.contains("comp=block&") && ++sent > 1;
        };
        QVERIFY(store("one/twin.bin", path));
        QCOMPARE(cachedBlocks(), 1);

        m_relay->cut = nullptr;
        m_relay->requests.clear();
        const WAError other = store("two/twin.bin", path);
        QVERIFY2(!other, qPrintable(other.toString()));
        QCOMPARE(m_relay->count("comp=block&"), 2);
        QCOMPARE(m_relay->count("comp=blocklist"), 1);
        QCOMPARE(cachedBlocks(), 1);

        m_relay->requests.clear();
        const WAError resumed = store("one/twin.bin", path);
        QVERIFY2(!resumed, qPrintable(resumed.toString()));
        QCOMPARE(m_relay->count("comp=block&"), 1);
        QCOMPARE(m_relay->count("comp=blocklist"), 1);
        QCOMPARE(readBack("one/twin.bin"), data);
        QCOMPARE(readBack("two/twin.bin"), data);
        QVERIFY(UserDefaults::suite("AzureBlobCache").keys().isEmpty());
    }

    // Entries of an upload not tried for over a week go (the service has dropped its blocks by
    // then); those of a recent one stay.
    void abandonedUploadsLeaveTheCache()
    {
        UserDefaults &cache = UserDefaults::suite("AzureBlobCache");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString old = WACloudStorageClient::md5Content("/c/old.bin");
        const QString recent = WACloudStorageClient::md5Content("/c/recent.bin");
        cache.setValue(old, now - 8 * 24 * 3600);
        cache.setValue(old + "-" + WACloudStorageClient::md5Content("a"), "id-a");
        cache.setValue(recent, now - 24 * 3600);
        cache.setValue(recent + "-" + WACloudStorageClient::md5Content("b"), "id-b");
        const WAError error = store("a/new.bin", writeFile("new.bin", fileBytes(kBlock)));
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(cache.keys().size(), 2);
        QCOMPARE(cache.stringValue(recent + "-" + WACloudStorageClient::md5Content("b")), QString("id-b"));
    }

    // Names the service takes as they are: each blob is stored under exactly its name, by one
    // request and in blocks, and nothing else appears in the container.
    void hardNamesStoredExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        const QStringList names{"n/hash#tag.bin", "n/pct%41.bin", "n/ques?tion.bin", "n/a+b&c=d's.bin",
                                QString::fromUtf8("n/é 中文.bin")};
        for (const QString &name : names) {
            QTest::newRow(qPrintable("one request " + name)) << name << qint64(100);
            QTest::newRow(qPrintable("blocks " + name)) << name << kBlock;
        }
    }

    void hardNamesStoredExactly()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        const QByteArray data = fileBytes(size);
        const WAError error = store(name, writeFile("hard.bin", data));
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(listed(), QStringList{name});
        QCOMPARE(readBack(name), data);
    }

    void unreadableOrShrinkingFileCommitsNothing()
    {
        auto blob = std::make_shared<WABlob>("u/none.bin");
        blob->setFilePath(m_home->path() + "/none.bin");
        WAError missing;
        m_client->addBlob(blob, m_container, [&](const WAError &e) { missing = e; });
        QVERIFY(missing);
        QVERIFY(m_relay->requests.isEmpty());

        const QString path = writeFile("shrink.bin", fileBytes(2 * kBlock + 10));
        // The file loses its tail while the first block is on the wire.
        quint64 token = NotificationCenter::defaultCenter().addObserver(
            this, "WACloudFileUploadProgressNotification", [path](const Notification &) {
                QFile::resize(path, kBlock + kBlock / 2);
            });
        const WAError shrunk = store("u/shrink.bin", path);
        NotificationCenter::defaultCenter().removeObserver(token);
        QVERIFY(shrunk);
        QCOMPARE(m_relay->count("comp=blocklist"), 0);
        QCOMPARE(readBack("u/shrink.bin"), QByteArray("<missing>"));
    }

    void serviceErrors()
    {
        // 404 from the service: a container that does not exist.
        auto gone = std::make_shared<WABlobContainer>("nosuchcontainer");
        std::swap(gone, m_container);
        const WAError notFound = store("x.bin", writeFile("x.bin", "x"));
        std::swap(gone, m_container);
        QCOMPARE(notFound.code(), 404);
        QCOMPARE(notFound.azureReasonCode(), QString("ContainerNotFound"));
        QVERIFY(!notFound.localizedDescription().isEmpty());

        // 403 from the service: a wrong key.
        useEndpoint(m_relay->url(), QString::fromLatin1(QByteArray(64, 'k').toBase64()));
        const auto [container, denied] = fetchContainer(m_container->name());
        QVERIFY(!container);
        QCOMPARE(denied.code(), 403);
        QVERIFY(!denied.azureReasonCode().isEmpty()); // the emulator says AuthorizationFailure
    }

    void replyErrors_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("description");
        QTest::newRow("empty 500") << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")
                                   << qint64(500) << "internal server error";
        QTest::newRow("empty 404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                                   << qint64(404) << "not found";
        QTest::newRow("portal page") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27"
                                                   "\r\n\r\n<html><p>Log in</p></html>\n")
                                     << qint64(-1) << "Azure请求http://127.0.0.1:PORT/devstoreaccount1/返回错误";
        QTest::newRow("html h2") << QByteArray("HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html; charset=utf-8\r\n"
                                               "Content-Length: 38\r\n\r\n<html><h2>Gateway\ndown</h2></html>\n\n\n\n")
                                 << qint64(-1) << "Gateway\ndown";
        QTest::newRow("empty html") << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n")
                                    << qint64(-1) << "Azure请求http://127.0.0.1:PORT/devstoreaccount1/返回错误";
        QTest::newRow("401") << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n") << qint64(401)
                             << "unauthorized";
        QTest::newRow("stalled") << QByteArray() << qint64(-2) << "";
    }

    void replyErrors()
    {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, code);
        QFETCH(QString, description);
        qputenv("YSJ_STORAGE_TIMEOUT_SECONDS", "1");
        CannedServer server(reply);
        useEndpoint(server.url());
        const auto [container, error] = fetchContainer("any");
        QVERIFY(!container);
        QVERIFY(error);
        if (code == -2) { // the transfer time-out ended the wait
            QCOMPARE(error.domain(), QString(WANetworkErrorDomain));
            return;
        }
        QCOMPARE(error.code(), code);
        QCOMPARE(error.localizedDescription(), description.replace("PORT", server.url().section(':', 2).section('/', 0, 0)));
    }
};

QTEST_GUILESS_MAIN(TestCloudStorage)
#include "tst_cloudstorage.moc"
