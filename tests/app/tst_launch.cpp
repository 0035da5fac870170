#include "AnalyticsKit.h"
#include "AppDelegate.h"
#include "AppDelegateUi.h"
#include "DevService.h"
#include "PushKit.h"
#include "Reachability.h"
#include "SocialLoginKit.h"
#include "TestSupport.h"
#include "VRDDiskMonitor.h"
#include "VRDLog.h"
#include "VRDUserManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <csignal>
#include <sys/stat.h>

class RecordingUi : public AppDelegateUi
{
public:
    QStringList calls;
    QStringList toasts;
    bool window = false;
    void makeKeyWindow() override
    {
        calls << "window";
        window = true;
    }
    bool hasWindow() const override { return window; }
    void checkAppGuideShow() override { calls << "guide"; }
    void appUpdate(const QVariantMap &answer) override { calls << "update:" + answer.value("update").toString(); }
    void showToast(const QString &text, double seconds) override
    {
        QCOMPARE(seconds, 1.0);
        toasts << text;
    }
};


// Starts the client itself in the home, with the umask a desktop session usually has, until it
// has settled and saved its window (YSJ_SCREENSHOT ends it). Returns its exit code, -1 on a crash.
static int runClient(const QString &home, const QString &scratch)
{
    DevService service;
    if (!service.start())
        return -2;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("YSJ_HOME", home);
    env.insert("YSJ_SCREENSHOT", scratch + "/window.png");
    env.insert("YSJ_NETWORK_STATUS", "2");
    env.insert("XDG_DATA_HOME", scratch + "/data");
    env.insert("XDG_CACHE_HOME", scratch + "/cache");
    for (const char *name : {"YSJ_HOSTS_AUTH", "YSJ_HOSTS_API", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM"})
        env.insert(name, service.baseUrl());
    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.setStandardOutputFile(QProcess::nullDevice());
    const mode_t previous = ::umask(022);
    client.start(QString::fromUtf8(YSJ_CLIENT_BINARY), {});
    ::umask(previous);
    if (!client.waitForStarted(10000))
        return -3;
    // The service answers on this thread.
    if (!QTest::qWaitFor([&client] { return client.state() == QProcess::NotRunning; }, 120000)) {
        client.kill();
        client.waitForFinished();
        return -4;
    }
    return client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1;
}

// The account both launches start over.
static VRDUserInfo storedAccount()
{
    VRDUserInfo stored;
    stored.userId = "5";
    stored.username = "five";
    stored.passwd = "pw";
    stored.accessToken = "stored-5";
    return stored;
}

class TestLaunch : public QObject
{
    Q_OBJECT
private slots:
    void launchSequence()
    {
        TestHome home;
        qputenv("YSJ_NETWORK_STATUS", "2");
        RecordingUi ui;
        AppDelegate &app = AppDelegate::shared();
        // A stored account with a fresh token: the re-login takes it on its own thread.
        VRDUserManager::resetShared();
        VRDUserInfo stored = storedAccount();
        stored.expireDate = QDateTime::currentDateTimeUtc().addSecs(600);
        QVERIFY(VRDUserManager::sharedManager().setCurrentUser(stored));
        app.setAuthorizeInfo(nullptr);
        QVERIFY(app.application_didFinishLaunchingWithOptions(&ui, {}));
        QTRY_VERIFY(app.isLoggedIn());
        QCOMPARE(app.authorizeInfo()->access_token, QString("stored-5"));
        QCOMPARE(ui.calls.mid(0, 2), (QStringList{"window", "guide"}));
        QTRY_VERIFY(ui.calls.contains("update:NO"));

        QCOMPARE(PushKit::shared().registeredTypes(), PushKit::Badge | PushKit::Sound | PushKit::Alert);
        QCOMPARE(SocialLoginKit::shared().activePlatforms(),
                 (QList<int>{SocialLoginKit::SinaWeibo, SocialLoginKit::QQ, SocialLoginKit::WeChat}));
        QVERIFY(VRDDiskMonitor::defaultMonitor().timer());
        QVERIFY(app.reachAbility());

        QFile analytics(AnalyticsKit::shared().logPath());
        QVERIFY(analytics.open(QIODevice::ReadOnly));
        QVERIFY(analytics.readAll().contains("\"kind\":\"start\""));

        // The file logger is attached: an information line reaches today's file.
        VRDLogInfo("launched");
        VRDLog::flush();
        const QStringList logs = QDir(home.path() + "/Library/Caches/Logs").entryList({"*.log"});
        QCOMPARE(logs.size(), 1);
        // Named after the current account.
        QVERIFY2(logs.first().startsWith("5_"), qPrintable(logs.first()));

        // A state switched at run time reaches the worker through the monitor.
        qputenv("YSJ_NETWORK_STATUS", "1");
        QTRY_COMPARE(ui.toasts, QStringList{"当前使用流量"});
        qputenv("YSJ_NETWORK_STATUS", "0");
        QTRY_COMPARE(ui.toasts, (QStringList{"当前使用流量", "无可用网络"}));
        ui.toasts.clear();

        // Reachability toasts: known states only, and only once a window exists.
        for (int status : {2, 1, 0, 3})
            app.reachabilityChanged(status);
        QTRY_COMPARE(ui.toasts, (QStringList{"使用WiFi网络", "当前使用流量", "无可用网络"}));
        ui.window = false;
        app.reachabilityChanged(0);
        QTest::qWait(20);
        QCOMPARE(ui.toasts.size(), 3);

        app.applicationWillEnterForeground();
        QCOMPARE(PushKit::shared().applicationIconBadgeNumber(), 0);
        VRDLog::removeAllLoggers();
        VRDDiskMonitor::defaultMonitor().stop();
        // The delegate outlives this test's UI: no later state change may reach it.
        app.reachAbility()->stopNotifier();
        QCoreApplication::processEvents();
        VRDUserManager::resetShared();
        qunsetenv("YSJ_NETWORK_STATUS");
    }

    // The program started over an account it can no longer decipher (its keychain file is
    // gone) comes up, and closed while the log upload waits on storage it exits by itself.
    void closedDuringLogUploadExits()
    {
        TestHome home;
        VRDUserManager::resetShared();
        QVERIFY(VRDUserManager::sharedManager().setCurrentUser(storedAccount()));
        QVERIFY(VRDUserManager::sharedManager().loginUser("5"));
        VRDUserManager::resetShared();
        QVERIFY(QFile::remove(home.path() + "/Library/Preferences/keychain.json"));

        DevService service;
        QVERIFY(service.start());
        // Storage that takes the log upload's request and never answers.
        QTcpServer storage;
        QVERIFY(storage.listen(QHostAddress::LocalHost));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("YSJ_HOME", home.path());
        for (const char *name : {"YSJ_HOSTS_AUTH", "YSJ_HOSTS_API", "YSJ_HOSTS_WEB", "YSJ_HOSTS_FORM"})
            env.insert(name, service.baseUrl());
        env.insert("YSJ_NETWORK_STATUS", "2");
        env.insert("YSJ_STORAGE_BLOB", QString("http://127.0.0.1:%1/devstoreaccount1/").arg(storage.serverPort()));
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(YSJ_APP_BINARY);
        QVERIFY(app.waitForStarted());
        // The log upload starts 6 seconds after launch.
        const bool uploading = QTest::qWaitFor([&] { return storage.hasPendingConnections(); }, 20000);
        ::kill(pid_t(app.processId()), SIGTERM);
        const bool exited = app.waitForFinished(10000);
        if (!exited) {
            app.kill();
            app.waitForFinished();
        }
        const QByteArray output = app.readAll();
        QVERIFY2(uploading, output.constData());
        QVERIFY2(exited, output.constData());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(service.requestCount("api/configuration") >= 1);
        // The launch's logger wrote on: the account store's complaint is in today's file.
        const QString logs = home.path() + "/Library/Caches/Logs";
        const QStringList files = QDir(logs).entryList({"*.log"});
        QVERIFY(!files.isEmpty());
        QVERIFY(TestSupport::readFile(logs + "/" + files.first()).contains("\nE "));
    }

    void clientHomeIsPrivate()
    {
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        QCOMPARE(runClient(home, scratch.path()), 0);
        QVERIFY(QFile::exists(home + "/Documents/.Users.sqlite"));
        QStringList readable;
        QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (QFile::permissions(home) & others)
            readable << home;
        while (it.hasNext()) {
            const QString path = it.next();
            if (!it.fileInfo().isSymLink() && (QFile::permissions(path) & others))
                readable << path.mid(home.size());
        }
        QVERIFY2(readable.isEmpty(), qPrintable(readable.join(", ")));
    }

    void damagedLegacyRecordIsKeptAside()
    {
        QTemporaryDir scratch;
        const QString home = scratch.path() + "/home";
        const QByteArray nested = "<?xml version=\"1.0\"?><plist version=\"1.0\">"
                                  + QByteArray("<array>").repeated(100000) + "</plist>";
        TestSupport::writeFile(home + "/Documents/NeedUpload/7_42_1.plist", nested);
        QCOMPARE(runClient(home, scratch.path()), 0);
        QCOMPARE(TestSupport::readFile(home + "/Documents/.UnreadableUploadRecords/7_42_1.plist"), nested);
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
