#include "DevService.h"
#include "NotificationCenter.h"
#include "PlatformTexts.h"
#include "StorageRelay.h"
#include "StorageWait.h"
#include "TestSupport.h"
#include "URLEncode.h"
#include "VRDUploadProgress.h"
#include "WABlockCache.h"
#include "WACloudStorageClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSettings>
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
    WAError store(const QString &name, const QString &path, const QVariantMap &metadata = {})
    {
        auto blob = std::make_shared<WABlob>(name);
        blob->setContentType("application/octet-stream");
        for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
            blob->setValue(it.value().toString(), it.key());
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

    // Every blob in the container with its metadata, from a flat listing.
    QList<WABlob::Ptr> listedBlobs()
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
        return blobs;
    }

    QStringList listed()
    {
        QStringList names;
        for (const WABlob::Ptr &blob : listedBlobs())
            names << blob->name();
        return names;
    }

    // The block cache's key of a blob of this test's container.
    QString blobKey(const QString &blobName) const
    {
        return WACloudStorageClient::md5Content(("/" + m_container->name().toLower() + "/" + blobName).toUtf8());
    }

    static QStringList cachedBlobs() { return QDir(WABlockCache::folder()).entryList(QDir::Files); }

    static int cachedBlocks()
    {
        int n = 0;
        for (const QString &key : cachedBlobs())
            n += int(WABlockCache::entries(key).size());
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
        QVERIFY(cachedBlobs().isEmpty());
    }

    // Each block's end goes out at once instead of waiting for the peer's delayed acknowledgement:
    // the client's connections to the service send without Nagle's delay. Another host's
    // connection on the same port (the web engine's, the API's) keeps its own setting.
    void blocksGoOutWithoutDelay()
    {
        // A relay of its own: the client's connection to it opens while the bystander's is there.
        m_relay = std::make_unique<Relay>(QUrl(TestSupport::azuriteBlobUrl()));
        useEndpoint(m_relay->url());
        const quint16 port = quint16(QUrl(m_relay->url()).port());
        QTcpServer otherHost;
        QVERIFY(otherHost.listen(QHostAddress("127.0.0.2"), port));
        QTcpSocket bystander;
        bystander.connectToHost(QHostAddress("127.0.0.2"), port);
        QVERIFY(bystander.waitForConnected(5000));

        const WAError error = store("d/f.bin", writeFile("f.bin", fileBytes(kBlock + 1)));
        QVERIFY2(!error, qPrintable(error.toString()));
        int bystanderNoDelay = -1;
        socklen_t optionLength = sizeof bystanderNoDelay;
        QCOMPARE(getsockopt(int(bystander.socketDescriptor()), IPPROTO_TCP, TCP_NODELAY, &bystanderNoDelay,
                            &optionLength), 0);
        QCOMPARE(bystanderNoDelay, 0);
        int connections = 0;
        const QStringList fds = QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : fds) {
            const int fd = name.toInt();
            sockaddr_in peer{};
            socklen_t length = sizeof peer;
            if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0 || peer.sin_family != AF_INET
                || ntohs(peer.sin_port) != port || peer.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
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
        QVERIFY(cachedBlobs().isEmpty());
    }

    void staleCachedBlockIdIsSentAgain()
    {
        const QByteArray data = fileBytes(kBlock + 10);
        // An id the service no longer holds for this blob.
        QVERIFY(WABlockCache::add(blobKey("s/stale.bin"), WACloudStorageClient::md5Content(data.left(kBlock)),
                                  QString::fromLatin1(QByteArray("blockid0123456789abcdef0123456789abcdef").toBase64())));
        const WAError error = store("s/stale.bin", writeFile("stale.bin", data));
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(m_relay->count("comp=blocklist"), 2);
        QCOMPARE(m_relay->count("comp=block&"), 3);
        QCOMPARE(readBack("s/stale.bin"), data);
        QVERIFY(cachedBlobs().isEmpty());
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
        QVERIFY(cachedBlobs().isEmpty());
    }

    // Entries of an upload not tried for over a week go (the service has dropped its blocks by
    // then); those of a recent one stay.
    void abandonedUploadsLeaveTheCache()
    {
        const QString old = WACloudStorageClient::md5Content("/c/old.bin");
        const QString recent = WACloudStorageClient::md5Content("/c/recent.bin");
        QVERIFY(WABlockCache::add(old, WACloudStorageClient::md5Content("a"), "aWQtYQ=="));
        QVERIFY(WABlockCache::add(recent, WACloudStorageClient::md5Content("b"), "aWQtYg=="));
        const auto age = [](const QString &key, qint64 days) {
            QFile file(WABlockCache::folder() + "/" + key);
            return file.open(QIODevice::Append)
                && file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-days), QFileDevice::FileModificationTime);
        };
        QVERIFY(age(old, 8));
        QVERIFY(age(recent, 1));
        const WAError error = store("a/new.bin", writeFile("new.bin", fileBytes(kBlock)));
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(cachedBlobs(), QStringList{recent});
        QCOMPARE(WABlockCache::entries(recent).value(WACloudStorageClient::md5Content("b")), QString("aWQtYg=="));
    }

    // An upload left unfinished by an earlier build, whose entries are in the user-defaults
    // suite of the same name, resumes from them.
    void earlierBuildsEntriesAreTakenOver()
    {
        const QByteArray data = fileBytes(2 * kBlock);
        const QString path = writeFile("earlier.bin", data);
        int sent = 0;
        m_relay->cut = [&sent](const QString &line) { return line.contains("comp=block&") && ++sent > 1; };
        QVERIFY(store("e/earlier.bin", path));
        const QString key = blobKey("e/earlier.bin");
        const QHash<QString, QString> entries = WABlockCache::entries(key);
        QCOMPARE(entries.size(), 1);
        QVERIFY(QFile::remove(WABlockCache::folder() + "/" + key));
        {
            QSettings suite(WABlockCache::folder() + ".ini", QSettings::IniFormat);
            suite.setValue(key, QDateTime::currentSecsSinceEpoch());
            suite.setValue(key + "-" + entries.constBegin().key(), entries.constBegin().value());
        }

        m_relay->cut = nullptr;
        m_relay->requests.clear();
        const WAError error = store("e/earlier.bin", path);
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(m_relay->count("comp=block&"), 1);
        QCOMPARE(readBack("e/earlier.bin"), data);
        QVERIFY(cachedBlobs().isEmpty());
        QVERIFY(!QFile::exists(WABlockCache::folder() + ".ini"));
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

    // A take on a weak uplink: the client hands its whole body to the sockets' buffers at once,
    // and the link takes longer than the time-out to drain them. A request whose body is still
    // on its way at a steady pace is not cut; one whose peer takes nothing more is.
    void slowUplink_data()
    {
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("host");
        QTest::newRow("steady") << qint64(48 * 1024) << true << "127.0.0.1";
        QTest::newRow("steady, host by name") << qint64(48 * 1024) << true << "localhost";
        QTest::newRow("stopped") << qint64(0) << false << "127.0.0.1";
    }

    void slowUplink()
    {
        QFETCH(qint64, bytesPerSecond);
        QFETCH(bool, stored);
        QFETCH(QString, host);
        useEndpoint(m_relay->url().replace("127.0.0.1", host));
        // The buffers on the way hold more than the time-out's worth at this pace. The time-out
        // still leaves a busy emulator a few seconds to answer once the body is through.
        qputenv("YSJ_STORAGE_TIMEOUT_SECONDS", "8");
        const QByteArray data = fileBytes(768 * 1024); // 16 s at the steady pace
        const QString path = writeFile("take.wav", data);
        m_relay->setUplinkBytesPerSecond(bytesPerSecond);
        QElapsedTimer clock;
        clock.start();
        const WAError error = store("slow/take.wav", path);
        m_relay->setUplinkBytesPerSecond(Relay::kUnlimited);
        if (stored) {
            QVERIFY2(!error, qPrintable(error.toString()));
            QCOMPARE(readBack("slow/take.wav"), data);
            return;
        }
        QVERIFY(error);
        QCOMPARE(error.domain(), QString(WANetworkErrorDomain));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(listed(), QStringList());
    }

    // The figure of an upload reaches the whole size only once the service has answered for
    // the blob (its one request, or its block list): bytes handed to the socket may still be on
    // their way.
    void progressFullOnlyWhenAnswered_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::addColumn<int>("requests"); // the last one answers for the blob
        QTest::newRow("one request, slow link") << qint64(96 * 1024) << qint64(64 * 1024) << 1;
        QTest::newRow("blocks") << kBlock + 1 << Relay::kUnlimited << 3;
    }

    void progressFullOnlyWhenAnswered()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, bytesPerSecond);
        QFETCH(int, requests);
        const QString path = writeFile("p.wav", fileBytes(size));
        m_relay->setUplinkBytesPerSecond(bytesPerSecond);
        m_relay->answers = 0;
        struct Report
        {
            quint64 written;
            quint64 expected;
            bool allAnswered;
        };
        QMutex mutex;
        QList<Report> reports;
        Relay *relay = m_relay.get();
        NotificationCenter::defaultCenter().addObserver(this, "WACloudFileUploadProgressNotification",
                                                        [&](const Notification &n) {
            QMutexLocker lock(&mutex);
            reports << Report{VRDUploadProgress::totalBytesWritten(n.userInfo),
                              VRDUploadProgress::totalBytesExpectedToWrite(n.userInfo),
                              relay->answers == requests};
        });
        const WAError error = store("p/p.wav", path);
        NotificationCenter::defaultCenter().removeObserver(this);
        QVERIFY2(!error, qPrintable(error.toString()));
        QVERIFY(reports.size() >= 2);
        for (const Report &report : std::as_const(reports)) {
            QCOMPARE(report.expected, quint64(size));
            if (report.written >= report.expected)
                QVERIFY(report.allAnswered);
        }
        QCOMPARE(reports.last().written, quint64(size));
    }

    // A block list that failed, or whose answer was lost, keeps the blob's entries: the next
    // attempt sends the list again, not the blocks.
    void failedBlockListKeepsTheBlocks_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("5xx") << false;
        QTest::newRow("cut") << true;
    }

    void failedBlockListKeepsTheBlocks()
    {
        QFETCH(bool, cut);
        const QByteArray data = fileBytes(2 * kBlock + 1);
        const QString path = writeFile("list.bin", data);
        const auto isList = [](const QString &line) { return line.contains("comp=blocklist"); };
        if (cut)
            m_relay->cut = isList;
        else
            m_relay->answer = [isList](const QString &line) {
                return isList(line) ? QByteArray("HTTP/1.1 503 Server Busy\r\nContent-Length: 0\r\n\r\n") : QByteArray();
            };
        QVERIFY(store("l/list.bin", path));
        QCOMPARE(m_relay->count("comp=block&"), 3);
        QCOMPARE(cachedBlocks(), 3);

        m_relay->cut = nullptr;
        m_relay->answer = nullptr;
        m_relay->requests.clear();
        const WAError error = store("l/list.bin", path);
        QVERIFY2(!error, qPrintable(error.toString()));
        QCOMPARE(m_relay->count("comp=block&"), 0);
        QCOMPARE(m_relay->count("comp=blocklist"), 1);
        QCOMPARE(readBack("l/list.bin"), data);
        QCOMPARE(cachedBlocks(), 0);
    }

    // A name with "." or ".." segments would be stored under another name (the segments are
    // resolved away on the way): it is refused before anything is sent.
    void dotSegmentNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        for (const char *name : {"a/../b.bin", "a/./b.bin", "../b.bin", "a/..", "."})
            QTest::newRow(name) << QString(name) << qint64(100);
        QTest::newRow("blocks a/../b.bin") << "a/../b.bin" << kBlock;
    }

    void dotSegmentNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        const WAError error = store(name, writeFile("dots.bin", fileBytes(size)));
        QVERIFY(error);
        QVERIFY2(error.localizedDescription().contains(name), qPrintable(error.toString()));
        QVERIFY(m_relay->requests.isEmpty());
        QCOMPARE(listed(), QStringList());
    }

    // Metadata values go as the service reads them (surrounding blanks trimmed); a value no
    // header can carry is refused with a clear error before anything is sent.
    void metadataValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored"); // null: refused
        QTest::addColumn<qint64>("size");
        QTest::newRow("plain") << "v1" << "v1" << qint64(10);
        QTest::newRow("surrounding blanks") << " \tpadded  " << "padded" << qint64(10);
        QTest::newRow("surrounding blanks, blocks") << " padded " << "padded" << kBlock;
        QTest::newRow("inner blanks") << "a b" << "a b" << qint64(10);
        QTest::newRow("chinese") << QString::fromUtf8("中文") << QString() << qint64(10);
        QTest::newRow("chinese, blocks") << QString::fromUtf8("中文") << QString() << kBlock;
        QTest::newRow("line break") << "a\r\nx-ms-meta-b: c" << QString() << qint64(10);
    }

    void metadataValues()
    {
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(qint64, size);
        const WAError error = store("m/meta.bin", writeFile("meta.bin", fileBytes(size)), {{"note", value}});
        if (stored.isNull()) {
            QVERIFY(error);
            QVERIFY2(error.localizedDescription().contains("note"), qPrintable(error.toString()));
            QVERIFY(m_relay->requests.isEmpty());
            return;
        }
        QVERIFY2(!error, qPrintable(error.toString()));
        const QList<WABlob::Ptr> blobs = listedBlobs();
        QCOMPARE(blobs.size(), 1);
        QCOMPARE(blobs.first()->metadata().value("note").toString(), stored);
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
        // A document type is refused, its entities unread; an error's text is bounded.
        const auto xmlReply = [](const char *status, const QByteArray &body) {
            return "HTTP/1.1 " + QByteArray(status) + "\r\nContent-Type: application/xml\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        };
        QByteArray uses;
        for (int i = 0; i < 500; ++i)
            uses += "&big;";
        const QByteArray entities = "<?xml version=\"1.0\"?><!DOCTYPE Error [<!ENTITY big \"" + QByteArray(4096, 'x')
            + "\">]><Error><Code>AuthenticationFailed</Code><Message>" + uses + "</Message></Error>";
        QTest::newRow("entities in an error") << xmlReply("403 Forbidden", entities) << qint64(403)
                                              << "服务器的回复无法识别";
        QTest::newRow("entities in a listing")
            << xmlReply("200 OK", "<!DOCTYPE EnumerationResults [<!ENTITY n \"any\">]><EnumerationResults><Containers>"
                                  "<Container><Name>&n;</Name></Container></Containers></EnumerationResults>")
            << qint64(-1) << "服务器的回复无法识别";
        QTest::newRow("long message")
            << xmlReply("403 Forbidden",
                        "<Error><Code>X</Code><Message>" + QByteArray(100000, 'm') + "</Message></Error>")
            << qint64(403) << QString(499, QLatin1Char('m')) + QChar(0x2026);
    }

    void replyErrors()
    {
        QFETCH(QByteArray, reply);
        QFETCH(qint64, code);
        QFETCH(QString, description);
        // Only the silent server waits for the time-out; a busy machine may take a while to answer.
        if (code == -2)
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

    // A reply that never ends is a failure of the network once it passes its bound in size or
    // (a drip) in time; its stream is dropped.
    void endlessRepliesFail_data()
    {
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");
        QTest::newRow("fast") << 64 * 1024 << 5 << int(QNetworkReply::UnknownContentError) << "服务器的回复超过16 MB";
        QTest::newRow("drip") << 100 << 20 << int(QNetworkReply::TimeoutError) << PlatformTexts::timedOut();
    }

    void endlessRepliesFail()
    {
        QFETCH(int, chunk);
        QFETCH(int, pauseMs);
        QFETCH(int, code);
        QFETCH(QString, description);
        // The stall time-out never fires on a steady drip; the reply's time follows it.
        if (code == QNetworkReply::TimeoutError)
            qputenv("YSJ_STORAGE_TIMEOUT_SECONDS", "1");
        DevService service;
        QVERIFY(service.start());
        service.setSwitch(kAccount + QString("/"), {200, false, false, 0, {}, chunk, pauseMs});
        useEndpoint(service.baseUrl() + kAccount + "/");
        const auto [container, error] = fetchContainer("any");
        QVERIFY(!container);
        QCOMPARE(error.domain(), QString(WANetworkErrorDomain));
        QCOMPARE(error.code(), code);
        QCOMPARE(error.localizedDescription(), description);
        QTRY_COMPARE_WITH_TIMEOUT(service.endlessRepliesOpen(), 0, 20000);
    }
};

QTEST_GUILESS_MAIN(TestCloudStorage)
#include "tst_cloudstorage.moc"
