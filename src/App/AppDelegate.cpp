#include "AppDelegate.h"

#include "AnalyticsKit.h"
#include "AppConfig.h"
#include "AppDelegateUi.h"
#include "AudioSession.h"
#include "CallRecordFiles.h"
#include "Dispatch.h"
#include "PushKit.h"
#include "SocialLoginKit.h"
#include "SyncWait.h"
#include "VRDLog.h"
#include "Reachability.h"
#include "VRDDiskMonitor.h"
#include "VRDBusinessHelper.h"
#include "VRDHelper.h"
#include "UploadService.h"
#include "VRDAudioConverter.h"
#include "VRDTaskFileManager.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QTimer>

#include <thread>

AppDelegate &AppDelegate::shared()
{
    static AppDelegate *instance = new AppDelegate; // lives until the process ends
    return *instance;
}

bool AppDelegate::application_didFinishLaunchingWithOptions(AppDelegateUi *ui, const QVariantMap &launchOptions)
{
    m_ui = ui;
    // Waits of other threads end once the application quits.
    SyncWait::watchApplication();
    // The window with the tab bar, then the first-run guide over it.
    if (m_ui) {
        m_ui->makeKeyWindow();
        m_ui->checkAppGuideShow();
    }

    initAPNs(launchOptions);

    // Usage analytics with its update check.
    const AppConfig &config = AppConfig::instance();
    AnalyticsKit &analytics = AnalyticsKit::shared();
    analytics.startWithAppkey(config.value(QStringLiteral("secrets.analytics_key")), 1, VRDHelper::channelId());
    analytics.updateOnlineConfig();
    analytics.setAppVersion(VRDHelper::releaseVersion());
    analytics.checkUpdate([this](const QVariantMap &answer) {
        if (m_ui)
            m_ui->appUpdate(answer);
    });

    initializeSocialLogin();
    monitorNetWorkStatus();

    // The file logger over the log folder, before any thread of the launch may log: a line
    // logged before it is attached is lost to the run's log.
    VRDLog::configureFileLogging(VRDBusinessHelper::logRootFilePath());

    // The launch does not wait for the re-login; screens see the login once it lands.
    Dispatch::detached([this] { userAuthorize(); });

    // The upload loop runs for the rest of the process.
    static UploadService *uploadService = new UploadService;
    uploadService->startUpload();

    VRDDiskMonitor::defaultMonitor().start();
    if (m_ui) {
        VRDDiskMonitor::defaultMonitor().setAlertPresenter(
            [this](const QString &title, const QString &message, const QString &button) {
                m_ui->showAlert(title, message, button);
            });
    }

    // Play and record, played sound to the speaker (option 8 on the phone; a desktop has one
    // output anyway).
    AudioSession::sharedInstance().setCategory(QStringLiteral("AVAudioSessionCategoryPlayAndRecord"));

    // Its first creation queues the conversions an earlier run left pending.
    m_audioConverter = &VRDAudioConverter::sharedConverter();
    // Call recordings the end of the last run cut short: finished, converted or queued, off
    // the window's thread (a recording is packed whole in memory).
    if (!Dispatch::detached([] { CallRecordFiles::finishCutRecordings(VRDTaskFileManager::sharedManager()); }))
        VRDLogError(QStringLiteral("cannot set right the call recordings cut short: no thread"));

    QTimer::singleShot(6000, this, &AppDelegate::uploadLog);
    return true;
}

void AppDelegate::applicationDidEnterBackground()
{
    PushKit::shared().setApplicationIconBadgeNumber(0);
}

void AppDelegate::applicationWillEnterForeground()
{
    PushKit::shared().setApplicationIconBadgeNumber(0);
    PushKit::shared().cancelAllLocalNotifications();
}

std::shared_ptr<AuthorizeInfo> AppDelegate::authorizeInfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_authorizeInfo;
}

void AppDelegate::setAuthorizeInfo(std::shared_ptr<AuthorizeInfo> info)
{
    QMutexLocker lock(&m_mutex);
    m_authorizeInfo = std::move(info);
}

bool AppDelegate::isLoggedIn() const
{
    const auto info = authorizeInfo();
    return info && !info->access_token.isNull();
}

QUrl AppDelegate::appURL() const
{
    QMutexLocker lock(&m_mutex);
    return m_appURL;
}

void AppDelegate::setAppURL(const QUrl &url)
{
    QMutexLocker lock(&m_mutex);
    m_appURL = url;
}

void AppDelegate::initializeSocialLogin()
{
    const AppConfig &config = AppConfig::instance();
    auto setting = [&config](const char *key) { return config.value(QString::fromLatin1(key)); };
    SocialLoginKit &kit = SocialLoginKit::shared();
    kit.registerApp(setting("secrets.social_key"),
                    {SocialLoginKit::SinaWeibo, SocialLoginKit::QQ, SocialLoginKit::WeChat});
    // Both the platform's app and its web page may authorise.
    const QString authTypeBoth = QStringLiteral("both");
    kit.connectPlatform(SocialLoginKit::QQ, {{"appId", setting("secrets.qq_app_id")},
                                             {"appKey", setting("secrets.qq_app_key")},
                                             {"authType", authTypeBoth}});
    kit.connectPlatform(SocialLoginKit::WeChat, {{"appId", setting("secrets.wechat_app_id")},
                                                 {"appSecret", setting("secrets.wechat_app_secret")}});
    kit.connectPlatform(SocialLoginKit::SinaWeibo, {{"appKey", setting("secrets.weibo_app_key")},
                                                    {"appSecret", setting("secrets.weibo_app_secret")},
                                                    {"redirectUri", setting("secrets.weibo_redirect")},
                                                    {"authType", authTypeBoth}});
}

void AppDelegate::monitorNetWorkStatus()
{
    m_reachAbility = Reachability::reachabilityForDefaultHost(this);
    connect(m_reachAbility, &Reachability::reachabilityChanged, this, &AppDelegate::reachabilityChanged);
    m_reachAbility->startNotifier();
}

void AppDelegate::reachabilityChanged(int status)
{
    QString text;
    switch (status) {
    case Reachability::ReachableViaWiFi:
        text = QCoreApplication::translate("VRD", "使用WiFi网络");
        break;
    case Reachability::ReachableViaWWAN:
        text = QCoreApplication::translate("VRD", "当前使用流量");
        break;
    case Reachability::NotReachable:
        text = QCoreApplication::translate("VRD", "无可用网络");
        break;
    default:
        break;
    }
    Dispatch::async_main([this, text] {
        if (m_ui && m_ui->hasWindow() && !text.isEmpty())
            m_ui->showToast(text, 1.0);
    });
}

void AppDelegate::uploadLog()
{
    // Its waits on the service and on storage keep off the main thread.
    Dispatch::async_global([] { VRDBusinessHelper::uploadLog(); });
}
