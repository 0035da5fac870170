#include "AppConfig.h"
#include "AppDelegate.h"
#include "AudioRecorder.h"
#include "CallRecordFiles.h"
#include "HVJSONKit.h"
#include "Paths.h"
#include "PropertyList.h"
#include "StagedFiles.h"
#include "TestSupport.h"
#include "VRDAsset.h"
#include "VRDHelper.h"
#include "VRDInterface.h"
#include "VRDObject.h"
#include "VRDTaskFileItem.h"

#include "../ui/ReportingService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>

#include <sys/resource.h>

namespace {

const QString kUser = QStringLiteral("1001");
const QString kServiceTask = QStringLiteral("1002"); // a task of the stand-in service
// The task of this run's uploaded recordings, with the service task's detail; it names their
// container, so runs side by side never meet there.
const QString kUploadTask = TestSupport::runName(QStringLiteral("1002-"));

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// A start of the client: what the end of the last run left is swept and set right.
int start()
{
    StagedFiles::removeLeftovers(QDateTime::currentDateTimeUtc().addMSecs(1));
    return CallRecordFiles::finishCutRecordings(VRDTaskFileManager::sharedManager());
}

// This executable again, in one of the child modes below; killed by the test or the system.
void startChild(QProcess &child, const QHash<QString, QString> &settings)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        env.insert(it.key(), it.value());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
}

QJsonObject descriptionIn(const QByteArray &plain, qsizetype wavSize)
{
    QByteArray json = plain.mid(wavSize);
    while (json.endsWith('\0'))
        json.chop(1);
    return QJsonDocument::fromJson(json).object();
}

QByteArray fetch(const QString &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000))
        return "<timeout>";
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray("<missing>");
}

// The stand-in service, the account holding its token, and the upload going to the storage
// emulator for the upload task, for the life of the object.
struct Uploading
{
    ReportingService reporting{kUser};
    bool ok = false;
    Uploading()
    {
        if (!reporting.ok)
            return;
        qputenv("YSJ_STORAGE_BLOB", TestSupport::azuriteBlobUrl().toUtf8());
        qputenv("YSJ_NETWORK_STATUS", "2");
        AppConfig::instance().reload();
        AppDelegate::shared().setCloudConfig(nullptr);
        AppDelegate::shared().setAuthenticationCredential(nullptr);
        ok = VRDObject::taskDetailSave(VRDInterface().taskInfo(kServiceTask), kUploadTask);
    }
    ~Uploading()
    {
        qunsetenv("YSJ_STORAGE_BLOB");
        qunsetenv("YSJ_NETWORK_STATUS");
        AppConfig::instance().reload();
    }
    // The upload's pass over the file's records; then what the service was told of it, as the
    // blobs the reports name.
    QList<QByteArray> upload(const QString &fileName)
    {
        UploadService upload(&VRDTaskFileManager::sharedManager());
        std::unique_ptr<QThread> pass(uploadPass(upload, fileName));
        if (!QTest::qWaitFor([&pass] { return pass->isFinished(); }, 120000))
            return {"<timeout>"};
        QList<QByteArray> blobs;
        for (const DevService::Report &report : reporting.service.reports()) {
            const QString address
                = HVJSONKit::hv_objectFromJSONData(report.json).toObject().value("file_name").toString();
            if (address.endsWith("/" + fileName))
                blobs << fetch(address);
        }
        return blobs;
    }
};

} // namespace

class TestCallRecordFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home; // the shared store and converter stay on one home

private slots:
    void initTestCase() { m_home = std::make_unique<TestHome>(); }

    // A packing cut short (the process killed at a write of its package, or a package an earlier
    // build left cut at its name) is never offered: the recording is listed by its WAV, and
    // queuing it packs it again, whole.
    void cutPackingIsPackedAgainFromItsWav_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QString>("task");
        QTest::newRow("killed while packing") << true << "t1";
        QTest::newRow("cut package at its name") << false << "t2";
    }
    void cutPackingIsPackedAgainFromItsWav()
    {
        QFETCH(bool, killed);
        QFETCH(QString, task);
        TestLogin login(kUser);
        const QString base = kUser + "_" + task + "_S01_1";
        const QString wavFolder = Paths::documents() + "/" + task + "/wav";
        const QString wavPath = wavFolder + "/" + base + ".wav";
        const QString encPath = wavPath + ".enc";
        const QByteArray wav = TestSupport::wavOf(TestSupport::tonePcm(60, 6000));
        TestSupport::writeFile(wavPath, wav);
        const QJsonObject description{{"gender", "女"}, {"DURATION", "60.000"}};
        QVERIFY(PropertyList::write(wavFolder + "/" + base + ".plist", description.toVariantMap()));

        if (killed) {
            // What the packing had made when it came to its cipher: the WAV and its description.
            const QString rawPath = wavFolder + "/." + base + ".raw";
            TestSupport::writeFile(rawPath, wav + HVJSONKit::hv_JSONData(description));
            QProcess child;
            startChild(child, {{"YSJ_PACK_CHILD_IN", rawPath}, {"YSJ_PACK_CHILD_OUT", encPath}});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QVERIFY2(!QFile::exists(encPath), qPrintable(entries(wavFolder).join(' ')));
        } else {
            TestSupport::writeFile(encPath, QByteArray(60 * 4096, 'e'));
        }

        const auto listing = CallRecordFiles::listRecordings("~/Documents/" + task, kUser);
        QVERIFY(listing);
        QCOMPARE(listing->rows.size(), 1);
        const VRDAsset row = listing->rows.first();
        QCOMPARE(row.referencePath(), "~/Documents/" + task + "/wav/" + base + ".wav");

        QVERIFY(CallRecordFiles::queueRecording(row, QJsonObject{{"gender", "女"}}));
        const QString queued = Paths::documents() + "/" + task + "/upload/" + base + ".wav.enc";
        const QByteArray plain = TestSupport::decipherFile(TestSupport::readFile(queued));
        QCOMPARE(plain.size() % 16, 0);
        QCOMPARE(plain.left(wav.size()), wav);
        QCOMPARE(descriptionIn(plain, wav.size()).value("DURATION").toString(), QString("60.000"));
        QVERIFY(TestSupport::storedItem(base + ".wav.enc"));
        // Nothing of the cut packing is left beside the recording; the converter takes the WAV.
        QTRY_COMPARE_WITH_TIMEOUT(entries(wavFolder), QStringList(), 60000);
    }

    // The end of the process cut a recording: while it was recorded (its header still says it
    // holds nothing), at the write of its side list, or once its package was in place but before
    // its conversion was recorded (and its plain copy removed). The next start finishes it as
    // its end would have: its header from its length, described with the task's form answers
    // and packed, its copy made. It is listed once by its package, queued once, and sent
    // whole; its WAV goes only once the package holds it.
    void cutRecordingIsFinishedAtTheNextStart_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::newRow("killed while recording") << "recording";
        QTest::newRow("killed at its side list") << "description";
        QTest::newRow("killed before its conversion was recorded") << "conversion";
    }
    void cutRecordingIsFinishedAtTheNextStart()
    {
        QFETCH(QString, cut);
        if (TestSupport::azuriteBlobUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_BLOB unset)");
        TestLogin login(kUser);
        Uploading uploading;
        QVERIFY(uploading.ok);
        const QJsonObject answers{{"gender", "女"}, {"DURATION", "form"}};
        QVERIFY(VRDObject::userInfoSave(answers, kUploadTask));
        const QString base = kUser + "_" + kUploadTask + "_" + cut + "_1";
        const QString wavFolder = Paths::documents() + "/" + kUploadTask + "/wav";
        const QString wavPath = wavFolder + "/" + base + ".wav";
        const QString encPath = wavPath + ".enc";

        QByteArray finished; // the WAV as its end would have left it
        if (cut == "recording") {
            TestSupport::writeFile(m_home->path() + "/input.wav", TestSupport::wavOf(TestSupport::tonePcm(20, 6000)));
            QVERIFY(QDir().mkpath(wavFolder)); // as the screen makes it
            QProcess child;
            startChild(child, {{"YSJ_CALLREC_CHILD", "record"}, {"YSJ_CALLREC_WAV", wavPath},
                               {"YSJ_AUDIO_INPUT_FILE", m_home->path() + "/input.wav"}});
            QVERIFY(child.waitForStarted());
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(wavPath).size() >= 44 + 11 * 32000; }, 60000));
            child.kill();
            QVERIFY(child.waitForFinished(30000));
            finished = TestSupport::readFile(wavPath);
            QCOMPARE(qFromLittleEndian<quint32>(finished.constData() + 40), 0u); // the recorder's first header
            const quint32 audio = quint32(finished.size() - 44) & ~1u;
            qToLittleEndian<quint32>(quint32(finished.size() - 8), finished.data() + 4);
            qToLittleEndian<quint32>(audio, finished.data() + 40);
        } else if (cut == "description") {
            finished = TestSupport::wavOf(TestSupport::tonePcm(60, 6000));
            TestSupport::writeFile(wavPath, finished);
            QProcess child;
            startChild(child, {{"YSJ_CALLREC_CHILD", "describe"}, {"YSJ_CALLREC_WAV", wavPath}});
            QVERIFY(child.waitForFinished(60000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QVERIFY(!QFile::exists(wavFolder + "/" + base + ".plist"));
        } else {
            finished = TestSupport::wavOf(TestSupport::tonePcm(60, 6000));
            TestSupport::writeFile(wavPath, finished);
            const QJsonObject description{{"gender", "女"}, {"DURATION", "60.000"}};
            QVERIFY(PropertyList::write(wavFolder + "/" + base + ".plist", description.toVariantMap()));
            const QString rawPath = wavFolder + "/." + base + ".raw";
            TestSupport::writeFile(rawPath, finished + HVJSONKit::hv_JSONData(description));
            QCOMPARE(VRDHelper::encryptFile(rawPath, encPath), 0);
        }
        const QString seconds = QString::asprintf("%.3f", (finished.size() - 44) / 2 / 16000.0);
        const QString tildeTask = "~/Documents/" + kUploadTask;
        auto rowsOf = [&] {
            QList<VRDAsset> rows;
            const auto listing = CallRecordFiles::listRecordings(tildeTask, kUser);
            for (const VRDAsset &row : listing->rows)
                if (row.referencePath().contains(base))
                    rows << row;
            return rows;
        };

        QVERIFY(start() >= 1);
        // The copy is made; the WAV goes with it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(wavPath), 60000);
        QVERIFY(QFile::exists(Paths::documents() + "/" + kUploadTask + "/m4a/" + base + ".m4a"));
        QCOMPARE(entries(wavFolder).filter(base), (QStringList{base + ".plist", base + ".wav.enc"}));
        const QByteArray package = TestSupport::readFile(encPath);
        const QByteArray plain = TestSupport::decipherFile(package);
        QCOMPARE(plain.left(finished.size()), finished);
        const QJsonObject description = descriptionIn(plain, finished.size());
        QCOMPARE(description.value("gender").toString(), QString("女"));
        QCOMPARE(description.value("DURATION").toString(), seconds);

        const QList<VRDAsset> rows = rowsOf();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().referencePath(), tildeTask + "/wav/" + base + ".wav.enc");
        QVERIFY(qAbs(rows.first().durationTime() - seconds.toDouble()) < 0.5);
        QVERIFY(CallRecordFiles::queueRecording(rows.first(), answers));
        QCOMPARE(start(), 0); // a later start finds nothing to set right
        QCOMPARE(rowsOf().size(), 0);
        const VRDTaskFileItemPtr item = TestSupport::storedItem(base + ".wav.enc");
        QVERIFY(item);
        QCOMPARE(item->filePath(), tildeTask + "/upload/" + base + ".wav.enc");

        QCOMPARE(uploading.upload(base + ".wav.enc"), QList<QByteArray>{package});
        QCOMPARE(TestSupport::readFile(encPath + ".uploaded"), package);
        QCOMPARE(entries(Paths::documents() + "/" + kUploadTask + "/upload").filter(base), QStringList());
    }

    // The list's queueing was killed between moving the package into "upload" and inserting
    // its record (the store held by another writer): the next start queues it, once, with its
    // description, and it is sent once.
    void queueingCutBeforeItsInsertIsQueuedAtTheNextStart()
    {
        if (TestSupport::azuriteBlobUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_BLOB unset)");
        TestLogin login(kUser);
        Uploading uploading;
        QVERIFY(uploading.ok);
        QVERIFY(VRDObject::userInfoSave(QJsonObject{{"gender", "女"}, {"age", "30"}}, kUploadTask));
        const QString base = kUser + "_" + kUploadTask + "_queue_1";
        const QString name = base + ".wav.enc";
        const QString task = Paths::documents() + "/" + kUploadTask;
        // Converted already: its WAV is gone, its copy not there (no AAC encoder on the phone).
        QByteArray package(40000, Qt::Uninitialized);
        for (int i = 0; i < package.size(); ++i)
            package[i] = char(i * 7);
        TestSupport::writeFile(task + "/wav/" + name, package);
        QVERIFY(PropertyList::write(task + "/wav/" + base + ".plist",
                                    QVariantMap{{"gender", "女"}, {"age", "30"}, {"DURATION", "61.500"}}));

        QProcess child;
        startChild(child, {{"YSJ_CALLREC_CHILD", "queue"}, {"YSJ_CALLREC_TASK", kUploadTask},
                           {"YSJ_CALLREC_NAME", name}});
        QVERIFY(child.waitForStarted());
        QVERIFY(QTest::qWaitFor([&child] { return child.canReadLine() || child.state() == QProcess::NotRunning; },
                                120000));
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        sqlite3 *lock = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(VRDTaskFileManager::databasePath()).constData(), &lock), SQLITE_OK);
        auto unlock = qScopeGuard([lock] { sqlite3_close(lock); });
        QCOMPARE(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        child.write("go\n");
        // The store waits 5 s for the lock before it gives up: the package is moved well before.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(task + "/upload/" + name); }, 4000));
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(!TestSupport::storedItem(name));

        QCOMPARE(start(), 1);
        QCOMPARE(start(), 0);
        const VRDTaskFileItemPtr item = TestSupport::storedItem(name);
        QVERIFY(item);
        QCOMPARE(item->filePath(), "~/Documents/" + kUploadTask + "/upload/" + name);
        QCOMPARE(item->finishPath(), "~/Documents/" + kUploadTask + "/wav/" + name + ".uploaded");
        QCOMPARE(item->dataJson(), (QJsonObject{{"gender", "女"}, {"age", "30"}, {"DURATION", "61.500"}}));
        QCOMPARE(TestSupport::readFile(task + "/upload/" + name), package);
        QCOMPARE(entries(task + "/wav").filter(base), QStringList()); // its side list went with the queueing
        int queued = 0;
        for (const VRDTaskFileItemPtr &waiting : VRDTaskFileManager::sharedManager().uploadingItems())
            queued += waiting->fileName() == name ? 1 : 0;
        QCOMPARE(queued, 1);

        QCOMPARE(uploading.upload(name), QList<QByteArray>{package});
        QCOMPARE(TestSupport::readFile(task + "/wav/" + name + ".uploaded"), package);
        QCOMPARE(start(), 0);
        QCOMPARE(uploading.upload(name), QList<QByteArray>{package}); // still the one report
    }

    // A recording under way here (its WAV without a package yet, its header as the recorder
    // began it) is neither offered nor finished. Once nothing records or packs it, the list
    // offers it, and queueing it packs it with its header set from its length.
    void recordingUnderWayIsLeftAlone()
    {
        TestLogin login(kUser);
        const QString base = kUser + "_t3_S01_1";
        const QString wavFolder = Paths::documents() + "/t3/wav";
        const QString wavPath = wavFolder + "/" + base + ".wav";
        const QByteArray pcm = TestSupport::tonePcm(12, 6000);
        const QByteArray recording = TestSupport::wavOf(QByteArray()) + pcm;
        TestSupport::writeFile(wavPath, recording);
        {
            const CallRecordFiles::UnderWay underWay = CallRecordFiles::markUnderWay(wavPath);
            QCOMPARE(start(), 0);
            QCOMPARE(CallRecordFiles::listRecordings("~/Documents/t3", kUser)->rows.size(), 0);
            QCOMPARE(entries(wavFolder), QStringList{base + ".wav"});
            QCOMPARE(TestSupport::readFile(wavPath), recording);
        }
        const auto listing = CallRecordFiles::listRecordings("~/Documents/t3", kUser);
        QCOMPARE(listing->rows.size(), 1);
        QCOMPARE(listing->rows.first().referencePath(), "~/Documents/t3/wav/" + base + ".wav");
        QVERIFY(CallRecordFiles::queueRecording(listing->rows.first(), QJsonObject{{"gender", "女"}}));
        const QByteArray plain
            = TestSupport::decipherFile(TestSupport::readFile(Paths::documents() + "/t3/upload/" + base + ".wav.enc"));
        const QByteArray finished = TestSupport::wavOf(pcm);
        QCOMPARE(plain.left(finished.size()), finished);
        QCOMPARE(descriptionIn(plain, finished.size()).value("DURATION").toString(), QString("12.000"));
    }
};

// The file cipher of a packing, killed by the system at its 61st 4096-byte write.
static int runPackChild()
{
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 60 * 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    const int rc = VRDHelper::encryptFile(qEnvironmentVariable("YSJ_PACK_CHILD_IN"),
                                          qEnvironmentVariable("YSJ_PACK_CHILD_OUT"));
    return rc == 0 ? 0 : 2;
}

// The children of cutRecordingIsFinishedAtTheNextStart and of the queueing's cut. "record"
// records until it is killed; "describe" finishes a recording and is killed by the system at
// its first write, that of the side list; "queue" queues the recording once told and is killed
// while the store keeps its insert waiting. Each returns only when it was not killed.
static int runCallRecordChild(const QString &mode)
{
    const QString wavPath = qEnvironmentVariable("YSJ_CALLREC_WAV");
    if (mode == QLatin1String("record")) {
        AudioRecorder recorder(wavPath);
        if (!recorder.record())
            return 2;
        return QCoreApplication::exec() == 0 ? 3 : 2;
    }
    if (mode == QLatin1String("describe")) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &limit);
        CallRecordFiles::processWavFile(wavPath, QJsonObject{{"gender", "女"}});
        return 3;
    }
    const QString task = qEnvironmentVariable("YSJ_CALLREC_TASK");
    VRDTaskFileManager::sharedManager(); // open before the test holds it
    const auto listing = CallRecordFiles::listRecordings("~/Documents/" + task, kUser);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char line[16];
    if (!listing || !std::fgets(line, sizeof line, stdin))
        return 2;
    for (const VRDAsset &row : listing->rows) {
        if (row.referencePath().endsWith("/" + qEnvironmentVariable("YSJ_CALLREC_NAME")))
            CallRecordFiles::queueRecording(row, QJsonObject{{"gender", "女"}});
    }
    return 3;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("YSJ_PACK_CHILD_IN"))
        return runPackChild();
    if (qEnvironmentVariableIsSet("YSJ_CALLREC_CHILD"))
        return runCallRecordChild(qEnvironmentVariable("YSJ_CALLREC_CHILD"));
    TestCallRecordFiles test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_callrecordfiles.moc"
