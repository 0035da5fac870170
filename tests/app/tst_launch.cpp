#include "AnalyticsKit.h"
#include "AppDelegate.h"
#include "AppDelegateUi.h"
#include "PushKit.h"
#include "SocialLoginKit.h"
#include "TestSupport.h"
#include "VRDDiskMonitor.h"
#include "VRDLog.h"
#include "VRDUserManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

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
        VRDUserInfo stored;
        stored.userId = "5";
        stored.username = "five";
        stored.passwd = "pw";
        stored.accessToken = "stored-5";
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
        VRDUserManager::resetShared();
        qunsetenv("YSJ_NETWORK_STATUS");
    }
};

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
