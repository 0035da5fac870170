#include "AppDelegate.h"
#include "DatabaseQueue.h"
#include "DevService.h"
#include "HVJSONKit.h"
#include "Paths.h"
#include "StorageRelay.h"
#include "SyncWait.h"
#include "TestSupport.h"
#include "URLEncode.h"
#include "UploadService.h"
#include "UserDefaults.h"
#include "VRDHelper.h"
#include "VRDFileLogger.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDObject.h"
#include "VRDUserManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <utility>

Q_DECLARE_METATYPE(DevService::Switch)

namespace {

const QString kServiceTask = QStringLiteral("1002"); // a speech task of the stand-in service
// The task of this run's captures, with the service task's detail; it names their container.
const QString kTask = TestSupport::runName(QStringLiteral("1002-"));
const qint64 kBlock = 4194304;

QByteArray randomBytes(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; i += 4) {
        const quint32 v = QRandomGenerator::global()->generate();
        memcpy(data.data() + i, &v, size_t(qMin<qint64>(4, size - i)));
    }
    return data;
}

// A first page of the container listing that ends before the task's container, as the
// service sends when there are more containers than one page holds.
QByteArray listingPage()
{
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><EnumerationResults><Containers/>"
                            "<NextMarker>zzzz</NextMarker></EnumerationResults>";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nx-ms-version: 2011-08-18\r\nConnection: close\r\n"
           "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What the emulator serves for a blob of a public container, or "<missing>".
QByteArray readBlob(const QString &path)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(TestSupport::azuriteBlobUrl() + path)));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000))
        return "<timeout>";
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray("<missing>");
}

// This executable run again as a child in one of runChild's modes, its errors forwarded.
void prepareChild(QProcess &child, const char *mode, const QHash<QString, QString> &more = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("YSJ_UPLOAD_CHILD", mode);
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        env.insert(it.key(), it.value());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

// The state of the file's row in the table, -1 without one.
int storedState(const QString &fileName)
{
    DatabaseQueue queue(VRDTaskFileManager::databasePath());
    int state = -1;
    queue.inDatabase([&](Database &db) {
        const auto rows = db.executeQuery("SELECT state FROM t_taskfile WHERE fileName = ?", {fileName});
        if (!rows.isEmpty())
            state = rows.first().value("state").toInt();
    });
    return state;
}

// From now on the store cannot write this state, as when the disk is full; -1: it can again.
bool failWritesOfState(int state)
{
    DatabaseQueue queue(VRDTaskFileManager::databasePath());
    bool ok = false;
    queue.inDatabase([&](Database &db) {
        ok = db.executeUpdate("DROP TRIGGER IF EXISTS full_disk");
        if (ok && state >= 0)
            ok = db.executeUpdate(QString("CREATE TRIGGER full_disk BEFORE UPDATE ON t_taskfile WHEN NEW.state = %1 "
                                          "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END")
                                      .arg(state));
    });
    return ok;
}

} // namespace

class TestUploadService : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<DevService> m_service;
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<VRDTaskFileManager> m_store;
    std::unique_ptr<UploadService> m_upload;
    QDateTime m_now;
    qsizetype m_reportsBefore = 0; // the service lives through all cases
    QString m_userId;
    int m_serial = 0;

    void openStore()
    {
        m_upload.reset();
        m_store = std::make_unique<VRDTaskFileManager>();
        m_upload = std::make_unique<UploadService>(m_store.get());
        m_upload->setClock([this] { return m_now; });
    }

    // A captured file of the stand-in's account, added to the store.
    VRDTaskFileItemPtr capture(const QByteArray &bytes, const QString &task = kTask, const QString &finishFolder = {},
                               const QString &serialTail = {})
    {
        const QString name = QStringLiteral("%1_%2_%3%4_0001.wav").arg(m_userId, task).arg(++m_serial).arg(serialTail);
        const QString path = Paths::documents() + "/" + task + "/wav/" + name;
        if (!writeFile(path, bytes))
            return nullptr;
        const QString finish = finishFolder.isEmpty() ? path + ".uploaded" : finishFolder + "/" + name + ".uploaded";
        auto item = std::make_shared<VRDTaskFileItem>(name, path, finish, dataJson(name), true);
        return m_store->addFileItem(item) ? item : nullptr;
    }

    static QJsonObject dataJson(const QString &name)
    {
        return QJsonObject{{"prompt", "第一句"}, {"file", name}, {"duration", 3.5}};
    }

    // One pass on a thread of its own while this (main) thread serves the completions.
    void runPass()
    {
        std::unique_ptr<QThread> thread(QThread::create([this] { m_upload->uploadOnce(); }));
        thread->start();
        QVERIFY(QTest::qWaitFor([&thread] { return thread->isFinished(); }, 120000));
    }

    QList<DevService::Report> reports() const { return m_service->reports().mid(m_reportsBefore); }
    int reportRequests() const { return m_service->requestCount("api/source/post2"); }

    QString blobPath(const VRDTaskFileItemPtr &item) const
    {
        const QString name = item->fileName();
        return kTask + "/" + name.section('_', 1, 1) + "_" + name.section('_', 2, 2) + "/" + name;
    }

    // Done: both blobs as captured, one more report naming the blob, state 9, file renamed.
    void verifyDone(const VRDTaskFileItemPtr &item, const QByteArray &bytes, int reportsBefore = 0)
    {
        const QString path = Paths::documents() + "/" + kTask + "/wav/" + item->fileName();
        QCOMPARE(item->state(), qint32(VRDTaskFileStateDone));
        QVERIFY(item->blobUrl().isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(readFile(item->finishPath()), bytes);
        QVERIFY(!m_store->uploadingItems().contains(item));
        const QString address = URLEncode::URLEncodePath(blobPath(item));
        QCOMPARE(readBlob(address), bytes);
        const QByteArray description = HVJSONKit::hv_JSONData(dataJson(item->fileName()));
        QCOMPARE(readBlob(address + ".metadata"), description);

        const auto all = reports();
        QCOMPARE(all.size(), reportsBefore + 1);
        const QJsonObject json = HVJSONKit::hv_objectFromJSONData(all.last().json).toObject();
        QCOMPARE(json.value("file_name").toString(), m_relay->url() + address);
        QCOMPARE(json.value("taskId").toString(), kTask);
        QCOMPARE(json.value("type").toString(), QString("1"));
        QCOMPARE(json.value("title").toString(), item->title());
        QCOMPARE(json.value("dataJson").toString().toUtf8(), description);
        for (const char *gone : {"file_path", "finish_path", "task_id", "data_json"})
            QVERIFY2(!json.contains(gone), gone);
        QVERIFY(!all.last().hasFile);
    }

    // The loop as the launch starts it, in a child that quits (as the worker closing the client
    // does) once the file at quitFile appears. Returns with the child started.
    void startQuittingChild(QProcess &child, const QString &quitFile)
    {
        m_upload.reset();
        m_store.reset();
        prepareChild(child, "quit-on-file",
                     {{"YSJ_UPLOAD_INTERVAL_SECONDS", "1"}, {"YSJ_UPLOAD_QUIT_FILE", quitFile}});
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
    }

    // Still queued, its file in place, nothing reported.
    void verifyQueued(const VRDTaskFileItemPtr &item, const QByteArray &bytes, qint32 count)
    {
        QCOMPARE(item->count(), count);
        QVERIFY(item->state() == VRDTaskFileStateWaiting || item->state() == VRDTaskFileStateInCloud);
        QVERIFY(m_store->uploadingItems().contains(item));
        QCOMPARE(readFile(item->filePath()), bytes);
    }

private slots:
    void initTestCase()
    {
        // One service for all cases: stopping one waits for its idle keep-alive connections.
        m_service = std::make_unique<DevService>();
        QVERIFY(m_service->start());
    }

    void cleanupTestCase() { m_service.reset(); }

    void init()
    {
        if (TestSupport::azuriteBlobUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_BLOB unset)");
        m_home = std::make_unique<TestHome>();
        m_service->clearRequests();
        m_service->clearSwitches();
        m_reportsBefore = m_service->reports().size();
        m_relay = std::make_unique<Relay>(QUrl(TestSupport::azuriteBlobUrl()));
        TestSupport::useService(*m_service);
        // The configuration names the emulator's account; its service is reached through the relay.
        qputenv("YSJ_STORAGE_BLOB", m_relay->url().toUtf8());
        qputenv("YSJ_NETWORK_STATUS", "2");
        AppDelegate::shared().setCloudConfig(nullptr);
        AppDelegate::shared().setAuthenticationCredential(nullptr);

        VRDUserManager::resetShared();
        m_userId = m_service->accountValue(DevService::demoAccount, "id").toString();
        VRDUserInfo user;
        user.userId = m_userId;
        user.username = DevService::demoAccount;
        user.accessToken = m_service->issueToken(DevService::demoAccount);
        QVERIFY(VRDUserManager::sharedManager().setCurrentUser(user));
        QVERIFY(VRDObject::taskDetailSave(VRDInterface().taskInfo(kServiceTask), kTask));

        m_now = QDateTime::currentDateTimeUtc();
        openStore();
    }

    void cleanup()
    {
        m_upload.reset();
        m_store.reset();
        m_relay.reset();
        for (const char *name : {"YSJ_HOSTS_API", "YSJ_HOSTS_AUTH", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM", "YSJ_STORAGE_BLOB",
                                 "YSJ_STORAGE_TIMEOUT_SECONDS", "YSJ_NETWORK_STATUS"})
            qunsetenv(name);
        AppDelegate::shared().setCloudConfig(nullptr);
        AppDelegate::shared().setAuthenticationCredential(nullptr);
        m_home.reset();
        VRDUserManager::resetShared();
    }

    // Below 4 MiB in one request, from 4 MiB in blocks; both end stored, reported and renamed.
    void endToEnd_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QString>("serialTail"); // what a serial number from the service may hold
        QTest::newRow("small") << qint64(1000) << 0 << "";
        QTest::newRow("just below a block") << kBlock - 1 << 0 << "";
        QTest::newRow("one block") << kBlock << 1 << "";
        const QString hard = QString::fromUtf8("#t?a%41 é+&='");
        QTest::newRow("hard name, small") << qint64(1000) << 0 << hard;
        QTest::newRow("hard name, one block") << kBlock << 1 << hard;
    }
    void endToEnd()
    {
        QFETCH(qint64, size);
        QFETCH(int, blocks);
        QFETCH(QString, serialTail);
        const QByteArray bytes = randomBytes(size);
        const auto item = capture(bytes, kTask, {}, serialTail);
        QVERIFY(item);
        runPass();
        verifyDone(item, bytes);
        QCOMPARE(m_relay->count("comp=block&"), blocks);
        QCOMPARE(m_relay->count("comp=blocklist"), blocks ? 1 : 0);
        // The configuration was fetched once, for the credential.
        QCOMPARE(m_service->requestCount("api/configuration"), 1);

        // Done records are not taken again.
        m_relay->requests.clear();
        runPass();
        QVERIFY(m_relay->requests.isEmpty());
        QCOMPARE(reports().size(), 1);
    }

    // Without a cached task detail the file itself goes to the service.
    void directUpload()
    {
        QVERIFY(QFile::remove(Paths::documents() + "/" + kTask + "/.taskDetail"));
        const QByteArray bytes = randomBytes(3000);
        const auto item = capture(bytes);
        runPass();
        QVERIFY(m_relay->requests.isEmpty());
        QCOMPARE(item->state(), qint32(VRDTaskFileStateDone));
        QCOMPARE(readFile(item->finishPath()), bytes);
        const auto all = reports();
        QCOMPARE(all.size(), 1);
        QVERIFY(all.last().hasFile);
        QCOMPARE(all.last().file, bytes);
        QCOMPARE(all.last().fileName, item->fileName());
        const QJsonObject json = HVJSONKit::hv_objectFromJSONData(all.last().json).toObject();
        QCOMPARE(json.value("file_name").toString(), item->fileName());
        QCOMPARE(json.value("taskId").toString(), kTask);
    }

    void missingFileDropsRecord()
    {
        const auto item = capture("x");
        QVERIFY(QFile::remove(item->filePath()));
        runPass();
        QVERIFY(m_store->uploadingItems().isEmpty());
        QCOMPARE(reportRequests(), 0);
    }

    // Storage unreachable or answering an empty 500: untouched, no failure counted; then done.
    void storageOutage_data()
    {
        QTest::addColumn<bool>("deadPort");
        QTest::newRow("emulator down") << true;
        QTest::newRow("empty 500") << false;
    }
    void storageOutage()
    {
        QFETCH(bool, deadPort);
        CannedServer broken("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
        qputenv("YSJ_STORAGE_BLOB", deadPort ? QByteArray("http://127.0.0.1:9/devstoreaccount1/") : broken.url().toUtf8());
        const QByteArray bytes = randomBytes(2000);
        const auto item = capture(bytes);
        runPass();
        verifyQueued(item, bytes, 0);
        QVERIFY(!item->lastDate().isValid());
        QCOMPARE(reportRequests(), 0);

        qputenv("YSJ_STORAGE_BLOB", m_relay->url().toUtf8());
        runPass();
        verifyDone(item, bytes);
    }

    // A container name the service refuses counts as a failure, so the record reaches the
    // failed list in the end instead of waiting for ever.
    void refusedContainerCounts()
    {
        QVERIFY(VRDObject::taskDetailSave(VRDInterface().taskInfo(kServiceTask), "ab"));
        const auto item = capture("x", "ab");
        runPass();
        QCOMPARE(item->count(), 1);
        QCOMPARE(item->lastDate(), m_now);
        QCOMPARE(reportRequests(), 0);
        QVERIFY(QFileInfo::exists(item->filePath()));
    }

    // The connection drops during the second block: a counted failure; the next attempt sends
    // only the blocks the service does not have.
    void cutMidBlockResumes()
    {
        const QByteArray bytes = randomBytes(3 * kBlock + 100);
        const auto item = capture(bytes);
        QString firstBlock;
        m_relay->cut = [&firstBlock](const QString &line) {
            if (!line.contains("comp=block&"))
                return false;
            const QString id = line.section("blockid=", 1).section(' ', 0, 0);
            if (firstBlock.isEmpty())
                firstBlock = id;
            return id != firstBlock;
        };
        runPass();
        verifyQueued(item, bytes, 1);
        QCOMPARE(item->state(), qint32(VRDTaskFileStateWaiting));
        QCOMPARE(m_relay->count("comp=blocklist"), 0);
        QCOMPARE(reportRequests(), 0);

        // Within the back-off nothing is tried.
        m_relay->cut = nullptr;
        m_relay->requests.clear();
        m_now = m_now.addSecs(60);
        runPass();
        QVERIFY(m_relay->requests.isEmpty());

        m_now = m_now.addSecs(61);
        runPass();
        QCOMPARE(m_relay->count("comp=block&"), 3);
        QVERIFY(!m_relay->requests.join('\n').contains(firstBlock));
        QCOMPARE(m_relay->count("comp=blocklist"), 1);
        verifyDone(item, bytes);
    }

    // A refused report is counted; the next attempt sends the report alone.
    void reportRefusedThenAccepted_data()
    {
        QTest::addColumn<DevService::Switch>("refusal");
        DevService::Switch textRet;
        textRet.body = QByteArray(R"({"Ret":"0"})");
        DevService::Switch hasError;
        hasError.body = QByteArray(R"({"hasError":true,"Ret":0})");
        DevService::Switch notJson;
        notJson.notJson = true;
        DevService::Switch empty500;
        empty500.status = 500;
        empty500.body = QByteArray();
        QTest::newRow("Ret as text") << textRet;
        QTest::newRow("hasError") << hasError;
        QTest::newRow("not JSON") << notJson;
        QTest::newRow("empty 500") << empty500;
    }
    void reportRefusedThenAccepted()
    {
        QFETCH(DevService::Switch, refusal);
        m_service->setSwitch("api/source/post2", refusal);
        const QByteArray bytes = randomBytes(5000);
        const auto item = capture(bytes);
        runPass();
        verifyQueued(item, bytes, 1);
        QCOMPARE(item->state(), qint32(VRDTaskFileStateWaiting));
        QCOMPARE(item->blobUrl(), m_relay->url() + blobPath(item));
        QCOMPARE(reportRequests(), 1);

        m_service->clearSwitches();
        m_relay->requests.clear();
        m_now = m_now.addSecs(121);
        runPass();
        QVERIFY2(m_relay->requests.isEmpty(), qPrintable(m_relay->requests.join('\n')));
        verifyDone(item, bytes, 1);
        QCOMPARE(HVJSONKit::hv_objectFromJSONData(reports().first().json).toObject().value("file_name"),
                 HVJSONKit::hv_objectFromJSONData(reports().last().json).toObject().value("file_name"));
    }

    // The service refuses the report for the account's token (401): the file is no failure; it
    // waits uncounted, as offline, however long, until the account holds another token (a login
    // or the re-login at start), and then goes.
    void refusedTokenWaitsForLogin_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("through storage") << false;
        QTest::newRow("direct") << true;
    }
    void refusedTokenWaitsForLogin()
    {
        QFETCH(bool, direct);
        if (direct)
            QVERIFY(QFile::remove(Paths::documents() + "/" + kTask + "/.taskDetail"));
        VRDUserInfo user = *VRDUserManager::sharedManager().personWithId(m_userId);
        user.accessToken = "a token the service no longer takes";
        QVERIFY(VRDUserManager::sharedManager().setCurrentUser(user));
        const QByteArray bytes = randomBytes(1800);
        const auto item = capture(bytes);
        runPass();
        QCOMPARE(reportRequests(), 1);
        verifyQueued(item, bytes, 0);
        QVERIFY(!item->lastDate().isValid());
        const int waiting = direct ? VRDTaskFileStateWaiting : VRDTaskFileStateInCloud;
        QCOMPARE(storedState(item->fileName()), waiting);

        for (int day = 0; day < 3; ++day) {
            m_now = m_now.addDays(1);
            runPass();
        }
        QCOMPARE(reportRequests(), 1);
        verifyQueued(item, bytes, 0);
        QCOMPARE(storedState(item->fileName()), waiting);

        user.accessToken = m_service->issueToken(DevService::demoAccount);
        QVERIFY(VRDUserManager::sharedManager().setCurrentUser(user));
        runPass();
        QCOMPARE(reportRequests(), 2);
        if (direct) {
            QCOMPARE(item->state(), qint32(VRDTaskFileStateDone));
            QCOMPARE(readFile(item->finishPath()), bytes);
            QCOMPARE(reports().size(), 1);
        } else {
            verifyDone(item, bytes);
        }
    }

    // A refused report's reply goes into the log, cut to its start: a service that answers at
    // length does not fill the log files that are uploaded later.
    void refusedReportIsLoggedCut()
    {
        const QString description(20000, QChar(0x62d2));
        DevService::Switch refusal;
        refusal.body = QJsonDocument(QJsonObject{{"hasError", true}, {"description", description}}).toJson(QJsonDocument::Compact);
        m_service->setSwitch("api/source/post2", refusal);
        auto logger = VRDLog::configureFileLogging(m_home->path() + "/Library/Caches/Logs");
        const auto item = capture(randomBytes(5000));
        runPass();
        VRDLog::removeAllLoggers();
        QCOMPARE(item->count(), 1);
        const QStringList lines = QString::fromUtf8(readFile(logger->currentLogFilePath())).split('\n');
        const QStringList refused = lines.filter(QString("上传云信息%1到众包平台第0次失败").arg(item->fileName()));
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused.first().size() < 600, qPrintable(QString::number(refused.first().size())));
        const QString start = QStringLiteral("{\"description\":\"") + description.left(100);
        QVERIFY2(refused.first().contains(start), qPrintable(refused.first()));
    }

    // A middlebox answering an upload request with anything but the service's 201: nothing
    // counts as stored, nothing is reported, the file stays queued; then it goes up.
    void uploadNotCreatedKeepsQueued_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("counted");
        const QByteArray plain("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nOK");
        const QByteArray empty("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        const QByteArray accepted("HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n\r\n");
        QTest::newRow("Put Blob, 200 text/plain") << "^PUT [^?]+\\.wav " << plain << qint64(1000) << 1;
        QTest::newRow("Put Blob, 200 empty") << "^PUT [^?]+\\.wav " << empty << qint64(1000) << 1;
        QTest::newRow("Put Blob, 200 HTML page")
            << "^PUT [^?]+\\.wav " << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n\r\n"
                                                   "<html><p>Log in</p></html>\n")
            << qint64(1000) << 1;
        QTest::newRow("description, 202") << "^PUT [^?]+\\.metadata " << accepted << qint64(1000) << 1;
        QTest::newRow("Put Block, 200 text/plain") << "comp=block&" << plain << kBlock << 1;
        QTest::newRow("Put Block List, 200 empty") << "comp=blocklist" << empty << kBlock << 1;
        // The listing misses the container, so it is created.
        QTest::newRow("create container, 200 text/plain") << "restype=container " << plain << qint64(1000) << 0;
    }
    void uploadNotCreatedKeepsQueued()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, reply);
        QFETCH(qint64, size);
        QFETCH(int, counted);
        const QRegularExpression match(request);
        const bool hideContainer = request.contains("restype=container");
        int answered = 0;
        m_relay->answer = [&](const QString &line) {
            if (line.contains("comp=list"))
                return hideContainer ? listingPage() : QByteArray();
            if (!match.match(line).hasMatch())
                return QByteArray();
            ++answered;
            return reply;
        };
        const QByteArray bytes = randomBytes(size);
        const auto item = capture(bytes);
        runPass();
        QVERIFY(answered >= 1); // the network layer may send it once more on the closed connection
        verifyQueued(item, bytes, counted);
        QCOMPARE(reportRequests(), 0);

        m_relay->answer = nullptr;
        m_now = m_now.addSecs(121);
        runPass();
        verifyDone(item, bytes);
    }

    // The container lies past the first page of the listing: its create answers 409, which
    // means it is there to use.
    void containerPastFirstListingPage()
    {
        const QByteArray first = randomBytes(300);
        const auto before = capture(first);
        runPass();
        verifyDone(before, first);

        m_relay->answer = [](const QString &line) { return line.contains("comp=list") ? listingPage() : QByteArray(); };
        const QByteArray bytes = randomBytes(400);
        const auto item = capture(bytes);
        runPass();
        QCOMPARE(m_relay->count("restype=container"), 1);
        verifyDone(item, bytes, 1);
    }

    // The report is accepted but the move to the finished path fails: the record is never
    // reported again nor given up; only the move is retried, also after a restart.
    void moveFailsAfterAcceptedReport_data()
    {
        QTest::addColumn<bool>("direct");
        QTest::newRow("through storage") << false;
        QTest::newRow("direct") << true;
    }
    void moveFailsAfterAcceptedReport()
    {
        QFETCH(bool, direct);
        if (direct)
            QVERIFY(QFile::remove(Paths::documents() + "/" + kTask + "/.taskDetail"));
        const QString blocker = Paths::documents() + "/blocker";
        QVERIFY(writeFile(blocker, "a file where the finished folder should be"));
        const QByteArray bytes = randomBytes(900);
        auto item = capture(bytes, kTask, blocker + "/done");
        runPass();
        QCOMPARE(reportRequests(), 1);
        QCOMPARE(item->count(), 1);
        QCOMPARE(readFile(item->filePath()), bytes);
        QVERIFY(m_store->uploadingItems().contains(item));

        for (int pass = 0; pass < 3; ++pass) {
            item->setCount(30 + pass);
            m_now = m_now.addSecs(31 * 60);
            runPass();
            QCOMPARE(item->count(), 31 + pass);
            QVERIFY(item->state() != VRDTaskFileStateGivenUp);
            QVERIFY(m_store->uploadFieldItems().isEmpty());
        }
        QCOMPARE(reportRequests(), 1);

        openStore();
        QCOMPARE(m_store->uploadingItems().size(), 1);
        item = m_store->uploadingItems().first();
        QVERIFY(QFile::remove(blocker));
        QVERIFY(QDir().mkpath(blocker + "/done"));
        m_now = m_now.addSecs(31 * 60);
        runPass();
        QCOMPARE(reportRequests(), 1);
        QCOMPARE(item->state(), qint32(VRDTaskFileStateDone));
        QCOMPARE(readFile(item->finishPath()), bytes);
        QVERIFY(!QFileInfo::exists(item->filePath()));
        QVERIFY(m_store->uploadingItems().isEmpty());
    }

    // The disk fills up as the record's state is written: the state stays as on the disk, the
    // file does not move before its state 8 is there, and the next pass writes the state rather
    // than reporting again. Before the report the record backs off as after a failure; once the
    // service has it, its state is written again at the next pass.
    void failedStateWriteKeepsRecord_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<int>("reportsFirst");
        QTest::addColumn<int>("stateFirst");
        QTest::addColumn<bool>("movedFirst");
        QTest::addColumn<bool>("backsOff");
        QTest::newRow("report about to go") << int(VRDTaskFileStateReportSent) << 0 << int(VRDTaskFileStateInCloud)
                                            << false << true;
        QTest::newRow("report accepted") << int(VRDTaskFileStateReported) << 1 << int(VRDTaskFileStateReportSent)
                                         << false << false;
        QTest::newRow("file moved") << int(VRDTaskFileStateDone) << 1 << int(VRDTaskFileStateReported) << true
                                    << false;
    }
    void failedStateWriteKeepsRecord()
    {
        QFETCH(int, failing);
        QFETCH(int, reportsFirst);
        QFETCH(int, stateFirst);
        QFETCH(bool, movedFirst);
        QFETCH(bool, backsOff);
        const QByteArray bytes = randomBytes(1200);
        const auto item = capture(bytes);
        const QString path = item->filePath();
        QVERIFY(failWritesOfState(failing));
        runPass();
        QCOMPARE(reportRequests(), reportsFirst);
        QCOMPARE(storedState(item->fileName()), stateFirst);
        QCOMPARE(item->state(), qint32(stateFirst));
        QCOMPARE(item->count(), 0);
        QCOMPARE(QFileInfo::exists(path), !movedFirst);
        QCOMPARE(QFileInfo::exists(item->finishPath()), movedFirst);
        QVERIFY(m_store->uploadingItems().contains(item));

        // Space again: one report in all, and the record lists as finished.
        QVERIFY(failWritesOfState(-1));
        if (backsOff) {
            m_now = m_now.addSecs(50);
            runPass();
            QCOMPARE(reportRequests(), reportsFirst);
            QCOMPARE(storedState(item->fileName()), stateFirst);
            m_now = m_now.addSecs(71);
        }
        runPass();
        verifyDone(item, bytes);
        QCOMPARE(storedState(item->fileName()), int(VRDTaskFileStateDone));
        openStore();
        QCOMPARE(m_store->userHasUploadTaskFileItems().size(), 1);
    }

    // The disk is full when an attempt's outcome is to be written: the stored blobs' state 2, or
    // the failure of a refused report. The loop backs off as after a counted failure (2, 2, then
    // 3 minutes) rather than storing or reporting the file again at every pass, and never stores
    // the file twice; the disk's failure count is left alone. With space again the file finishes.
    void fullDiskBacksOff_data()
    {
        QTest::addColumn<int>("failing");
        QTest::addColumn<bool>("refuseReport");
        QTest::addColumn<int>("diskState"); // while it is full
        QTest::addColumn<int>("attemptReports");
        QTest::newRow("stored, state unwritten") << int(VRDTaskFileStateInCloud) << false
                                                 << int(VRDTaskFileStateWaiting) << 0;
        QTest::newRow("refused, failure unwritten") << int(VRDTaskFileStateWaiting) << true
                                                    << int(VRDTaskFileStateReportSent) << 1;
    }
    void fullDiskBacksOff()
    {
        QFETCH(int, failing);
        QFETCH(bool, refuseReport);
        QFETCH(int, diskState);
        QFETCH(int, attemptReports);
        if (refuseReport) {
            DevService::Switch refuse;
            refuse.body = QByteArray(R"({"Ret":"0"})");
            m_service->setSwitch("api/source/post2", refuse);
        }
        const QByteArray bytes = randomBytes(1500);
        const auto item = capture(bytes);
        QVERIFY(failWritesOfState(failing));
        // The loop's passes, 50 s apart, for five minutes: attempts at 0, 150 and 300 s.
        for (int pass = 0; pass <= 6; ++pass) {
            runPass();
            m_now = m_now.addSecs(50);
        }
        const QString filePut = QStringLiteral("%1 HTTP/").arg(URLEncode::URLEncodePath(item->fileName()));
        QCOMPARE(m_relay->count(filePut), 1);
        QCOMPARE(reportRequests(), 3 * attemptReports);
        QCOMPARE(storedState(item->fileName()), diskState);
        QCOMPARE(item->state(), qint32(diskState));
        QCOMPARE(item->count(), 0);
        QCOMPARE(readFile(item->filePath()), bytes);

        // Space again, within the back-off: nothing yet; after it the file finishes.
        QVERIFY(failWritesOfState(-1));
        m_service->clearSwitches();
        runPass();
        QCOMPARE(reportRequests(), 3 * attemptReports);
        m_now = m_now.addSecs(131);
        runPass();
        QCOMPARE(m_relay->count(filePut), 1);
        verifyDone(item, bytes, 3 * attemptReports);
        QCOMPARE(storedState(item->fileName()), int(VRDTaskFileStateDone));
    }

    // A record whose file is already at its finished path was taken by the service: it is
    // recorded as done, not deleted as missing.
    void finishedFileKeepsRecord()
    {
        const QByteArray bytes = randomBytes(800);
        const auto item = capture(bytes);
        QVERIFY(QFile::rename(item->filePath(), item->finishPath()));
        runPass();
        QCOMPARE(reportRequests(), 0);
        QCOMPARE(storedState(item->fileName()), int(VRDTaskFileStateDone));
        QCOMPARE(readFile(item->finishPath()), bytes);
        const auto done = m_store->userHasUploadTaskFileItems();
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first()->fileName(), item->fileName());
    }

    // No network, or mobile data without the worker's consent: nothing leaves the device.
    void networkGate_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("allowMobile");
        QTest::addColumn<bool>("sends");
        QTest::newRow("none") << QByteArray("0") << true << false;
        QTest::newRow("mobile, switch off") << QByteArray("1") << false << false;
        QTest::newRow("mobile, switch on") << QByteArray("1") << true << true;
        QTest::newRow("Wi-Fi") << QByteArray("2") << false << true;
    }
    void networkGate()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, allowMobile);
        QFETCH(bool, sends);
        qputenv("YSJ_NETWORK_STATUS", status);
        if (allowMobile)
            VRDHelper::setUserDefaultsBool(true, "AllowUploadUseGPRS");
        const QByteArray bytes = randomBytes(100);
        const auto item = capture(bytes);
        QVERIFY(item);
        std::unique_ptr<QThread> thread(QThread::create([this, sends] { QCOMPARE(m_upload->uploadOnce(), sends); }));
        thread->start();
        QVERIFY(QTest::qWaitFor([&thread] { return thread->isFinished(); }, 60000));
        if (sends) {
            verifyDone(item, bytes);
        } else {
            verifyQueued(item, bytes, 0);
            QVERIFY(m_relay->requests.isEmpty());
            for (const auto &r : m_service->requests())
                QVERIFY2(r.path != QLatin1String("api/configuration") && r.path != QLatin1String("api/source/post2"),
                         qPrintable(r.path));
            // The same loop goes once the network allows it.
            qputenv("YSJ_NETWORK_STATUS", "2");
            thread.reset(QThread::create([this] { QVERIFY(m_upload->uploadOnce()); }));
            thread->start();
            QVERIFY(QTest::qWaitFor([&thread] { return thread->isFinished(); }, 60000));
            verifyDone(item, bytes);
        }
    }

    void backOff_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<bool>("waits");
        QTest::newRow("never failed") << 0 << 0 << false;
        QTest::newRow("1, 1 min") << 1 << 60 << true;
        QTest::newRow("1, 2 min") << 1 << 120 << false;
        QTest::newRow("3, 2 min") << 3 << 120 << true;
        QTest::newRow("3, 3 min") << 3 << 180 << false;
        QTest::newRow("11, 9 min 59") << 11 << 599 << true;
        QTest::newRow("25, 29 min") << 25 << 29 * 60 << true;
        QTest::newRow("25, 30 min") << 25 << 30 * 60 << false;
    }
    void backOff()
    {
        QFETCH(int, count);
        QFETCH(int, secondsAgo);
        QFETCH(bool, waits);
        VRDTaskFileItem item("1_2_3_4.wav", "/x/1_2_3_4.wav", QString(), QJsonObject(), true);
        item.setCount(count);
        item.setLastDate(m_now.addSecs(-secondsAgo));
        QCOMPARE(m_upload->isWaiting(item), waits);
    }

    // A failure written while the clock ran a day ahead: the record waits its back-off from
    // now, not until that date.
    void lastAttemptInTheFuture()
    {
        const QByteArray bytes = randomBytes(600);
        const auto item = capture(bytes);
        item->setCount(1);
        item->setLastDate(m_now.addDays(1));
        QVERIFY(m_store->updateFileItem(item));
        runPass();
        QVERIFY(m_relay->requests.isEmpty());

        m_now = m_now.addSecs(121);
        runPass();
        verifyDone(item, bytes);
    }

    // The 30th failure leaves the record waiting, the 31st gives it up; a given-up record is
    // not tried again. A waiting one is skipped without a request.
    void giveUp()
    {
        QVERIFY(QFile::remove(Paths::documents() + "/" + kTask + "/.taskDetail"));
        DevService::Switch refuse;
        refuse.body = QByteArray(R"({"Ret":"0"})");
        m_service->setSwitch("api/source/post2", refuse);
        const QByteArray bytes = randomBytes(100);
        const auto item = capture(bytes);
        item->setCount(29);
        item->setLastDate(m_now.addSecs(-29 * 60));
        QVERIFY(m_store->updateFileItem(item));
        runPass();
        QCOMPARE(reportRequests(), 0);

        m_now = m_now.addSecs(60);
        runPass();
        QCOMPARE(item->count(), 30);
        QCOMPARE(item->state(), qint32(VRDTaskFileStateWaiting));
        QCOMPARE(item->lastDate(), m_now);

        m_now = m_now.addSecs(30 * 60);
        runPass();
        QCOMPARE(item->count(), 31);
        QCOMPARE(item->state(), qint32(VRDTaskFileStateGivenUp));
        QVERIFY(m_store->uploadFieldItems().contains(item));
        QCOMPARE(readFile(item->filePath()), bytes);

        m_now = m_now.addDays(1);
        runPass();
        QCOMPARE(reportRequests(), 2);
    }

    // The file is captured again under its name while the earlier take's report is under
    // way: the new take is uploaded too, not marked done with the earlier report.
    void recapturedWhileUploading()
    {
        DevService::Switch slow;
        slow.delayMs = 1500;
        m_service->setSwitch("api/source/post2", slow);
        const QByteArray first = randomBytes(2000);
        const auto item = capture(first);
        const QString name = item->fileName();
        const QString path = item->filePath();
        const QByteArray second = randomBytes(2500);
        VRDTaskFileItemPtr again;

        std::unique_ptr<QThread> thread(QThread::create([this] { m_upload->uploadOnce(); }));
        thread->start();
        QVERIFY(QTest::qWaitFor([this] { return reportRequests() == 1; }, 60000));
        QVERIFY(writeFile(path, second));
        again = std::make_shared<VRDTaskFileItem>(name, path, path + ".uploaded", dataJson(name), true);
        QVERIFY(m_store->addFileItem(again));
        QVERIFY(QTest::qWaitFor([&thread] { return thread->isFinished(); }, 60000));

        QCOMPARE(readFile(path), second);
        QVERIFY(!QFileInfo::exists(path + ".uploaded"));
        QCOMPARE(again->state(), qint32(VRDTaskFileStateWaiting));
        QVERIFY(m_store->uploadingItems().contains(again));

        m_service->clearSwitches();
        runPass();
        verifyDone(again, second, 1);
    }

    // A page saved anew (written beside, renamed into place, then queued) while the loop finishes
    // the earlier save: the earlier outcome lands neither on the new row nor on the new file,
    // which goes up with its own bytes. The new record comes before the finish or just after.
    void resavedWhileFinishing_data()
    {
        QTest::addColumn<bool>("queuedAfter");
        QTest::newRow("queued before the finish") << false;
        QTest::newRow("queued after the finish") << true;
    }
    void resavedWhileFinishing()
    {
        QFETCH(bool, queuedAfter);
        const QByteArray first = randomBytes(2000);
        const auto item = capture(first);
        const QString name = item->fileName();
        const QString path = item->filePath();
        const QByteArray second = randomBytes(2500);
        const auto again = std::make_shared<VRDTaskFileItem>(name, path, path + ".uploaded", dataJson(name), true);
        bool held = false;
        bool resaved = false;
        m_upload->setBeforeFinish([&] {
            if (std::exchange(held, true))
                return;
            const QString staged = QFileInfo(path).path() + "/." + name + ".XXXXXX";
            resaved = writeFile(staged, second) && ::rename(QFile::encodeName(staged), QFile::encodeName(path)) == 0
                && (queuedAfter || m_store->addFileItem(again));
        });
        runPass();
        QVERIFY(held && resaved);
        QCOMPARE(reportRequests(), 1);
        QCOMPARE(readFile(path), second);
        QVERIFY(!QFileInfo::exists(path + ".uploaded"));
        if (queuedAfter)
            QVERIFY(m_store->addFileItem(again));
        QCOMPARE(storedState(name), int(VRDTaskFileStateWaiting));
        QCOMPARE(m_store->uploadingItems(), VRDTaskFileItemList{again});

        runPass();
        verifyDone(again, second, 1);
        QCOMPARE(storedState(name), int(VRDTaskFileStateDone));
    }

    void loopRuns()
    {
        const QByteArray bytes = randomBytes(700);
        const auto item = capture(bytes);
        m_upload.reset();
        m_store.reset();
        QProcess child;
        prepareChild(child, "loop", {{"YSJ_UPLOAD_INTERVAL_SECONDS", "1"}});
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // The child records the outcome just after the move.
        const bool uploaded = QTest::qWaitFor(
            [] { return !VRDTaskFileManager().userHasUploadTaskFileItems().isEmpty(); }, 60000);
        child.kill();
        child.waitForFinished();
        QVERIFY(uploaded);
        openStore();
        const auto done = m_store->userHasUploadTaskFileItems();
        QCOMPARE(done.size(), 1);
        verifyDone(done.first(), bytes);
    }

    // Quitting stops the sleeping loop's thread before the process tears its statics down.
    void quitStopsLoop()
    {
        m_upload.reset();
        m_store.reset();
        QProcess child;
        prepareChild(child, "quit");
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY(QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0); // 3: the loop's thread outlived the event loop
    }

    // The worker closes the client while a blob is on its way (the storage service silent): the
    // abandoned attempt leaves the record as it was.
    void quitDuringStorageIsNoFailure_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("file blob") << "^PUT [^?]+\\.wav ";
        QTest::newRow("description blob") << "^PUT [^?]+\\.metadata ";
    }
    void quitDuringStorageIsNoFailure()
    {
        QFETCH(QString, request);
        const QRegularExpression match(request);
        const QByteArray bytes = randomBytes(1500);
        const auto item = capture(bytes);
        const QString quitFile = m_home->path() + "/quit-now";
        m_relay->stall = [&](const QString &line) {
            if (!match.match(line).hasMatch())
                return false;
            writeFile(quitFile, "quit");
            return true;
        };
        QProcess child;
        startQuittingChild(child, quitFile);
        QVERIFY(QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(QFileInfo::exists(quitFile));

        openStore();
        QCOMPARE(m_store->uploadingItems().size(), 1);
        const auto again = m_store->uploadingItems().first();
        QCOMPARE(again->state(), qint32(VRDTaskFileStateWaiting));
        QCOMPARE(again->count(), 0);
        QVERIFY(!again->lastDate().isValid());
        QCOMPARE(readFile(again->filePath()), bytes);
        QCOMPARE(reportRequests(), 0);

        m_relay->stall = nullptr;
        runPass();
        verifyDone(again, bytes);
    }

    // The client ends while its report waits for the service's answer. An answer within a few
    // seconds finishes the record; without one the record says the report's answer is not
    // known, nothing is counted, and it is sent again.
    void reportAtQuit_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("kill");
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered after the quit") << 1500 << false << true;
        QTest::newRow("no answer in time") << 10000 << false << false;
        QTest::newRow("killed") << 10000 << true << false;
    }
    void reportAtQuit()
    {
        QFETCH(int, delayMs);
        QFETCH(bool, kill);
        QFETCH(bool, answered);
        DevService::Switch slow;
        slow.delayMs = delayMs;
        m_service->setSwitch("api/source/post2", slow);
        const QByteArray bytes = randomBytes(1700);
        capture(bytes);
        const QString quitFile = m_home->path() + "/quit-now";
        QProcess child;
        startQuittingChild(child, quitFile);
        QVERIFY(QTest::qWaitFor([this] { return reportRequests() == 1; }, 60000));
        if (kill)
            child.kill();
        else
            QVERIFY(writeFile(quitFile, "quit"));
        QVERIFY(QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 30000));
        if (!kill) {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        }
        m_service->clearSwitches();

        openStore();
        if (answered) {
            QVERIFY(m_store->uploadingItems().isEmpty());
            const auto done = m_store->userHasUploadTaskFileItems();
            QCOMPARE(done.size(), 1);
            QCOMPARE(done.first()->count(), 0);
            verifyDone(done.first(), bytes);
            return;
        }
        QCOMPARE(m_store->uploadingItems().size(), 1);
        const auto item = m_store->uploadingItems().first();
        QCOMPARE(item->state(), qint32(VRDTaskFileStateReportSent));
        QCOMPARE(item->count(), 0);
        QVERIFY(!item->lastDate().isValid());
        QCOMPARE(item->blobUrl(), m_relay->url() + blobPath(item));
        QCOMPARE(readFile(item->filePath()), bytes);

        m_relay->requests.clear();
        runPass();
        QVERIFY(m_relay->requests.isEmpty());
        verifyDone(item, bytes, 1);
    }

    // The client dies (SIGKILL) during a block upload; after a restart it sends only the
    // missing blocks and completes.
    void killedDuringBlockUpload()
    {
        const QByteArray bytes = randomBytes(3 * kBlock + 10);
        const auto item = capture(bytes);
        const QString path = item->filePath();
        m_upload.reset();
        m_store.reset();

        QProcess child;
        prepareChild(child, "1");
        int blocks = 0;
        m_relay->cut = [&child, &blocks](const QString &line) {
            if (!line.contains("comp=block&") || ++blocks < 2)
                return false;
            child.kill(); // SIGKILL
            return true;
        };
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY(QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 120000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(blocks, 2);
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(reportRequests(), 0);

        m_relay->cut = nullptr;
        m_relay->requests.clear();
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QVERIFY(QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(m_relay->count("comp=block&"), 3);
        QCOMPARE(m_relay->count("comp=blocklist"), 1);

        openStore();
        QVERIFY(m_store->uploadingItems().isEmpty());
        const auto done = m_store->userHasUploadTaskFileItems();
        QCOMPARE(done.size(), 1);
        verifyDone(done.first(), bytes);
    }
};

// Whether a thread of this process carries the name.
static bool threadNamed(const QString &name)
{
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            return true;
    }
    return false;
}

// The child modes: "1" runs one upload pass over the store of YSJ_HOME, "loop" the loop as
// the launch starts it, "quit" the loop and a quit soon after, "quit-on-file" the loop until
// the file YSJ_UPLOAD_QUIT_FILE appears.
static int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Kept for the whole run, as the application keeps its own.
    static UploadService *running = new UploadService;
    if (qEnvironmentVariable("YSJ_UPLOAD_CHILD") == QLatin1String("loop")) {
        running->startUpload();
        return app.exec();
    }
    if (qEnvironmentVariable("YSJ_UPLOAD_CHILD") == QLatin1String("quit-on-file")) {
        SyncWait::watchApplication(); // as the launch does
        running->startUpload();
        const QString quitFile = qEnvironmentVariable("YSJ_UPLOAD_QUIT_FILE");
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&app, &quitFile] {
            if (QFileInfo::exists(quitFile))
                app.quit();
        });
        poll.start(50);
        return app.exec();
    }
    if (qEnvironmentVariable("YSJ_UPLOAD_CHILD") == QLatin1String("quit")) {
        running->startUpload();
        // Quits while the loop sleeps (upload.interval_seconds: 50).
        QTimer::singleShot(1500, &app, &QCoreApplication::quit);
        const int rc = app.exec();
        // The system may take a moment to reap a thread that has just ended.
        const bool gone = QTest::qWaitFor([] { return !threadNamed(QStringLiteral("UploadService")); }, 1000);
        return gone ? rc : 3;
    }
    UploadService service;
    QThread *thread = QThread::create([&service] { service.uploadOnce(); });
    QObject::connect(thread, &QThread::finished, &app, &QCoreApplication::quit);
    thread->start();
    const int rc = app.exec();
    thread->wait();
    delete thread;
    return rc;
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("YSJ_UPLOAD_CHILD"))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestUploadService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_uploadservice.moc"
