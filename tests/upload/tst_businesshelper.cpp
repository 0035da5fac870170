/*
 * Tests VRDBusinessHelper and VRDCloudManager, each case in a fresh TestHome: the push alias and
 * tags built from a Person, the log folder and removal of the old Documents/Log folder, log upload
 * to the emulator's "crowd-log" container and when it is held back, the cloud facade with and
 * without a credential, and the finding and clearing of ".uploaded" files. init gives each case a
 * new home and sets YSJ_NETWORK_STATUS to "2", and cleanup drops the credential, the environment
 * overrides and the home. Cases that need storage call useEmulator first, and afterwards readBlob
 * checks what the emulator serves.
 */
#include "AppDelegate.h"
#include "DevService.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "Person.h"
#include "PushKit.h"
#include "TestSupport.h"
#include "VRDBusinessHelper.h"
#include "VRDCloudManager.h"
#include "VRDHelper.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

// Account name for useEmulator's credential; the dead-storage URL in facadeAgainstEmulator uses
// the same account segment.
static const char kAccount[] = "devstoreaccount1";
static const char kKey[] = "Eby8vdM02xNOcqFlqUwJPLlmEtlCDXJ1OUzFT50uSRZ6IFsuFq2UVErCz4I6tq/K1SZFPTOtr/KBHBeksoGMGw==";

static bool writeFile(const QString &path, const QByteArray &data)
{
    // Creates the parent folders so nested paths such as Documents/Log/old.log can be written into
    // an empty home. The result is true only when the whole buffer was written.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The blob's bytes as the emulator serves them to anyone (public containers), or "<missing>".
static QByteArray readBlob(const QString &container, const QString &name)
{
    QNetworkAccessManager manager;
    // The URL is built by plain concatenation with no encoding, so azuriteBlobUrl() must end with
    // a slash, as facadeAgainstEmulator also expects.
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(TestSupport::azuriteBlobUrl() + container + "/" + name)));
    // Spins the event loop for up to 20 s. "<timeout>" matches neither "<missing>" nor any
    // expected content, so a stalled emulator fails the comparison instead of passing.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000))
        return "<timeout>";
    reply->deleteLater();
    // Any network error, a 404 for a blob never stored included, reads as "<missing>".
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray("<missing>");
}

class TestBusinessHelper : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

    // Points YSJ_STORAGE_BLOB at the emulator and installs an account credential, so the code
    // under test holds a credential without fetching the configuration.
    void useEmulator()
    {
        if (TestSupport::azuriteBlobUrl().isEmpty())
            QSKIP("storage emulator not running (YSJ_TEST_AZURITE_BLOB unset)");
        qputenv("YSJ_STORAGE_BLOB", TestSupport::azuriteBlobUrl().toUtf8());
        AppDelegate::shared().setAuthenticationCredential(
            WAAuthenticationCredential::credentialWithAzureServiceAccount(kAccount, kKey));
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // "2" is the status under which logs go up; logUploadHeldBack overrides it with "1" and
        // "0".
        qputenv("YSJ_NETWORK_STATUS", "2");
    }

    void cleanup()
    {
        AppDelegate::shared().setAuthenticationCredential(nullptr);
        qunsetenv("YSJ_STORAGE_BLOB");
        qunsetenv("YSJ_NETWORK_STATUS");
        // Unset here although no case in this file sets it.
        qunsetenv("YSJ_STORAGE_TIMEOUT_SECONDS");
        m_home.reset();
    }

    void pushTags_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QStringList>("tags");
        const QString build = VRDHelper::buildVersion();
        // The expected tags are each non-empty field plus the build version; an empty location or
        // phone drops out of the set.
        QTest::newRow("both") << "Beijing" << "13800000000" << QStringList{"Beijing", "13800000000", build};
        QTest::newRow("neither") << "" << "" << QStringList{build};
        QTest::newRow("phone only") << "" << "13800000000" << QStringList{"13800000000", build};
    }
    void pushTags()
    {
        QFETCH(QString, location);
        QFETCH(QString, phone);
        QFETCH(QStringList, tags);
        Person person;
        person.setPersonId("4711");
        person.setLocation(location);
        person.setPhone(phone);
        VRDBusinessHelper::registerAPNsForUser(person);
        QCOMPARE(PushKit::shared().alias(), QString("4711"));
        // Both sides are sets, so the order and duplicates of the expected list do not matter.
        QCOMPARE(PushKit::shared().tags(), QSet<QString>(tags.begin(), tags.end()));
    }

    void logFolderAndOldLayout()
    {
        const QString logs = VRDBusinessHelper::logRootFilePath();
        QCOMPARE(logs, Paths::caches() + "/Logs");
        // Asking for the root also creates the folder, since the new home starts empty.
        QVERIFY(QFileInfo(logs).isDir());

        QVERIFY(writeFile(Paths::documents() + "/Log/old.log", "old"));
        // A sibling whose name begins with "Log" must survive, so the removal matches the folder
        // name exactly, not as a prefix.
        QVERIFY(writeFile(Paths::documents() + "/Logbook/keep.txt", "keep"));
        VRDBusinessHelper::removeOldLogDir();
        QVERIFY(!QFileInfo::exists(Paths::documents() + "/Log"));
        QVERIFY(QFileInfo::exists(Paths::documents() + "/Logbook/keep.txt"));
    }

    // Today's file (UTC, as the logger names it) is stored and stays; the files of earlier
    // days are stored and go. Other names, and links even under a log file's name, are
    // neither stored nor touched.
    void logUpload()
    {
        useEmulator();
        const QDate today = QDateTime::currentDateTimeUtc().date();
        const QString run = TestSupport::runName("u");
        // The name is "<run>_<yyyyMMdd>_ios100_<device>.log". The device part lets the hidden and
        // link names below differ from the real log names of the same day.
        auto name = [&run](const QDate &day, const QString &device = "abcdef") {
            return QStringLiteral("%1_%2_ios100_%3.log").arg(run, day.toString("yyyyMMdd"), device);
        };
        // Today, yesterday and a week ago: all three should be stored, and only the first should
        // stay on disk.
        const QStringList names{name(today), name(today.addDays(-1)), name(today.addDays(-7))};
        const QString logs = VRDBusinessHelper::logRootFilePath();
        for (const QString &file : names)
            QVERIFY(writeFile(logs + "/" + file, "log of " + file.toUtf8()));
        const QStringList others{"undated" + run, "." + name(today.addDays(-1), "hidden"),
                                 name(today.addDays(-1), "link")};
        QVERIFY(writeFile(logs + "/" + others.at(0), "not a log"));
        QVERIFY(writeFile(logs + "/" + others.at(1), "not a log"));
        // Lives in Documents, not the log folder; it must reach the container neither directly nor
        // through the link.
        const QString secret = Paths::documents() + "/.Users.sqlite";
        QVERIFY(writeFile(secret, "accounts"));
        QVERIFY(QFile::link(secret, logs + "/" + others.at(2)));

        VRDBusinessHelper::uploadLog();

        for (const QString &file : names)
            QCOMPARE(readBlob("crowd-log", file), "log of " + file.toUtf8());
        QVERIFY(QFileInfo::exists(logs + "/" + names.at(0)));
        for (const QString &file : names.mid(1))
            QVERIFY2(!QFileInfo::exists(logs + "/" + file), qPrintable(file));
        for (const QString &file : others) {
            QCOMPARE(readBlob("crowd-log", file), QByteArray("<missing>"));
            // isFile follows the link, so this also shows the link still resolves and its target
            // was not removed.
            QVERIFY2(QFileInfo(logs + "/" + file).isFile(), qPrintable(file));
        }
    }

    // Mobile data, or no storage credential: nothing stored, nothing removed.
    void logUploadHeldBack_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("credential");
        QTest::newRow("mobile data") << QByteArray("1") << true;
        QTest::newRow("no network") << QByteArray("0") << true;
        // Wi-Fi status but no credential, so the blocker is the failed configuration fetch, not
        // the network.
        QTest::newRow("no credential") << QByteArray("2") << false;
    }
    void logUploadHeldBack()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, credential);
        useEmulator();
        // useEmulator has just installed a credential; dropping it sends the pass down the
        // configuration-fetch path.
        if (!credential)
            AppDelegate::shared().setAuthenticationCredential(nullptr);
        qputenv("YSJ_NETWORK_STATUS", status);
        // The date lies long before today, so the file would be stored and deleted if the pass
        // went ahead. The status in the name keeps each row's file apart.
        const QString file = QStringLiteral("%1_20000101_ios100_%2.log").arg(TestSupport::runName("held"), QString::fromLatin1(status));
        const QString path = VRDBusinessHelper::logRootFilePath() + "/" + file;
        QVERIFY(writeFile(path, "old"));
        // Without a credential the configuration fetch fails fast against a dead port.
        qputenv("YSJ_HOSTS_API", "http://127.0.0.1:9/");
        VRDBusinessHelper::uploadLog();
        // cleanup does not unset YSJ_HOSTS_API, so each case that sets it must remove it itself.
        qunsetenv("YSJ_HOSTS_API");
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(readBlob("crowd-log", file), QByteArray("<missing>"));
    }

    // Without a credential the configuration is fetched for it once a pass, however many
    // files wait, and a failed fetch stores and removes nothing.
    void failedConfigurationAskedOncePerPass()
    {
        DevService service;
        QVERIFY(service.start());
        // Makes every api/configuration request answer with status 500.
        service.setSwitch("api/configuration", {500, false, false, 0, {}});
        qputenv("YSJ_HOSTS_API", service.baseUrl().toUtf8());
        // Clears both the cached configuration and the credential, so the pass has to fetch the
        // configuration to get a credential.
        AppDelegate::shared().setCloudConfig(nullptr);
        AppDelegate::shared().setAuthenticationCredential(nullptr);
        QStringList paths;
        for (int day = 1; day <= 3; ++day) {
            // Three past-day files, 7_20000101 to 7_20000103, which a working pass would upload
            // and delete.
            paths << VRDBusinessHelper::logRootFilePath() + QStringLiteral("/7_2000010%1_ios100_x.log").arg(day);
            QVERIFY(writeFile(paths.last(), "old"));
        }
        VRDBusinessHelper::uploadLog();
        qunsetenv("YSJ_HOSTS_API");
        // One request for three waiting files: the failed fetch is not repeated for each file.
        QCOMPARE(service.requestCount("api/configuration"), 1);
        for (const QString &path : std::as_const(paths))
            QVERIFY(QFileInfo::exists(path));
    }

    void facadeWithoutCredentialFailsAtOnce()
    {
        qputenv("YSJ_HOSTS_API", "http://127.0.0.1:9/");
        VRDCloudManager manager;
        WAError error;
        // Without a credential, and with the hosts API on a dead port, every facade call fails at
        // once.
        QVERIFY(!manager.blobContrainer("77", &error));
        QVERIFY(error);
        // A failed fetch is not a lasting refusal, so callers may try again later.
        QVERIFY(!VRDCloudManager::isLastingRefusal(error));
        QVERIFY(!manager.addBlob(std::make_shared<WABlob>("a"), std::make_shared<WABlobContainer>("77")));
        QVERIFY(!manager.addMessage("m", "q"));
        QVERIFY(manager.blobContainerUrl("77").isEmpty());
        qunsetenv("YSJ_HOSTS_API");
    }

    void facadeAgainstEmulator()
    {
        useEmulator();
        VRDCloudManager manager;
        // Container names come out lower-cased: "Task9" becomes ".../task9". An empty blob name
        // gives an empty URL, not the container's.
        QCOMPARE(manager.blobContainerUrl("Task9"), TestSupport::azuriteBlobUrl() + "task9");
        QCOMPARE(manager.blobUrl("9_1/a.wav", "Task9"), TestSupport::azuriteBlobUrl() + "task9/9_1/a.wav");
        QVERIFY(manager.blobUrl("", "Task9").isEmpty());

        // Created on first use, found afterwards.
        const QString name = TestSupport::runName("c");
        const auto created = manager.blobContrainer(name);
        QVERIFY(created);
        // A second manager finds the container, so the lookup does not depend on state kept by the
        // first instance.
        const auto found = VRDCloudManager().blobContrainer(name);
        QVERIFY(found);
        QCOMPARE(found->name(), name);
        auto blob = std::make_shared<WABlob>("x/y.txt");
        blob->setContentData("payload");
        QVERIFY(manager.addBlob(blob, found));
        QCOMPARE(readBlob(name, "x/y.txt"), QByteArray("payload"));

        // A name the service refuses is a lasting refusal; a dead storage is not.
        WAError error;
        // The service refuses "a_b" because storage container names may not contain underscores.
        QVERIFY(!manager.blobContrainer("a_b", &error));
        QVERIFY2(VRDCloudManager::isLastingRefusal(error), qPrintable(error.toString()));
        qputenv("YSJ_STORAGE_BLOB", "http://127.0.0.1:9/devstoreaccount1/");
        // A new manager reads the changed YSJ_STORAGE_BLOB. Nothing answers on port 9, which gives
        // a transport error rather than a refusal.
        QVERIFY(!VRDCloudManager().blobContrainer(name, &error));
        QVERIFY(error);
        QVERIFY(!VRDCloudManager::isLastingRefusal(error));
    }

    // Every ".uploaded" file at any depth goes, everything else stays; one notification.
    void deleteUploadedFiles()
    {
        const QString docs = VRDBusinessHelper::documentPath();
        const QStringList uploaded{docs + "/77/wav/1_77_5_9.wav.uploaded", docs + "/77/1_77_5_8.jpg.uploaded",
                                   docs + "/88/a/b/wav/x.uploaded"};
        // ".uploaded.bak" shows the suffix must end the name. ".taskDetail" and the plain wav show
        // other files stay.
        const QStringList kept{docs + "/77/wav/1_77_5_10.wav", docs + "/77/.taskDetail",
                               docs + "/88/a/x.uploaded.bak"};
        for (const QString &path : uploaded + kept)
            QVERIFY(writeFile(path, "x"));
        QDir().mkpath(docs + "/99/folder.uploaded");

        QStringList found;
        VRDBusinessHelper::findUpladedFiles(found);
        // Searching a subfolder already walked adds no second entry for the same path.
        VRDBusinessHelper::findUploadedFileInPath(docs + "/77", found); // no duplicates
        found.sort();
        QStringList expected = uploaded;
        expected.sort();
        QCOMPARE(found, expected);

        int posts = 0;
        NotificationCenter::defaultCenter().addObserver(this, "VRDNeedRegetMyTaskList",
                                                        [&posts](const Notification &) { ++posts; });
        VRDBusinessHelper::clearUploadedFiles();
        NotificationCenter::defaultCenter().removeObserver(this);
        QCOMPARE(posts, 1);
        for (const QString &path : uploaded)
            QVERIFY(!QFileInfo::exists(path));
        for (const QString &path : kept)
            QVERIFY(QFileInfo::exists(path));
        QVERIFY(QFileInfo(docs + "/99/folder.uploaded").isDir());

        // With nothing left to remove, a second clear posts nothing.
        VRDBusinessHelper::clearUploadedFiles();
        QCOMPARE(posts, 1);
    }

    // The worker moved Documents and left a link in its place, which the start accepts: the
    // list and the clear reach it through that link, as the start's sweep does, and below it
    // follow no link (a linked folder's files are not Documents' to remove).
    void linkedDocumentsAreWalked()
    {
        const QString docs = VRDBusinessHelper::documentPath();
        const QString moved = m_home->path() + "/elsewhere/Documents";
        QVERIFY(QDir().mkpath(moved));
        // Replaces Documents with a symlink to the moved folder.
        QVERIFY(QDir(docs).removeRecursively());
        QVERIFY(QFile::link(moved, docs));
        QVERIFY(writeFile(moved + "/77/wav/1_77_5_9.wav.uploaded", "x"));
        QVERIFY(writeFile(moved + "/77/1_77_5_10.wav", "x"));
        const QString outside = m_home->path() + "/outside";
        QVERIFY(writeFile(outside + "/1_88_1_1.wav.uploaded", "x"));
        // A link inside the moved folder that points outside it; its ".uploaded" file must be
        // neither listed nor removed.
        QVERIFY(QFile::link(outside, moved + "/88"));

        QStringList found;
        QVERIFY(VRDBusinessHelper::findUpladedFiles(found));
        // The found path is given through the Documents link, not through the moved folder's real
        // path.
        QCOMPARE(found, QStringList{docs + "/77/wav/1_77_5_9.wav.uploaded"});
        QVERIFY(VRDBusinessHelper::clearUploadedFiles());
        QVERIFY(!QFileInfo::exists(moved + "/77/wav/1_77_5_9.wav.uploaded"));
        QVERIFY(QFileInfo::exists(moved + "/77/1_77_5_10.wav"));
        QVERIFY(QFileInfo::exists(outside + "/1_88_1_1.wav.uploaded"));
    }

    // A walk that cannot open its folder has not found or removed anything: it says so.
    void unopenedDocumentsIsAFailure()
    {
        const QString docs = VRDBusinessHelper::documentPath();
        QVERIFY(QDir(docs).removeRecursively());
        // The link points at a target that does not exist, so the walk cannot open its start
        // folder.
        QVERIFY(QFile::link(m_home->path() + "/nowhere", docs));
        QStringList found;
        QVERIFY(!VRDBusinessHelper::findUpladedFiles(found));
        QVERIFY(found.isEmpty());
        QVERIFY(!VRDBusinessHelper::clearUploadedFiles());
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, which gives QNetworkAccessManager and qWaitFor
// the event loop they need.
QTEST_GUILESS_MAIN(TestBusinessHelper)
#include "tst_businesshelper.moc"
