#pragma once

#include "AuthorizeInfo.h"

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class AppDelegateUi;
class Person;
class Reachability;
class VRDAudioConverter;
class VRDCloudConfig;
class WAAuthenticationCredential;

// The application object: process-wide login state and the launch sequence's long-lived pieces.
// Other code reaches it through AppDelegate::shared().
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static AppDelegate &shared();

    // The launch sequence; runs on the main thread and waits for no network reply.
    bool application_didFinishLaunchingWithOptions(AppDelegateUi *ui, const QVariantMap &launchOptions = {});
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    // The current token reply; replaced as a whole, so a reader always holds a complete one.
    std::shared_ptr<AuthorizeInfo> authorizeInfo() const;
    void setAuthorizeInfo(std::shared_ptr<AuthorizeInfo> info);
    // Logged in means exactly: a token reply holding an access token.
    bool isLoggedIn() const;

    Reachability *reachAbility() const { return m_reachAbility; }
    QUrl appURL() const;
    void setAppURL(const QUrl &url);
    AppDelegateUi *ui() const { return m_ui; }
    VRDAudioConverter *audioConverter() const { return m_audioConverter; }

    // The server's cloud configuration and the storage credential built from it
    // (AppDelegateCloud.cpp). The first use fetches, blocking the caller (never the main thread)
    // until the reply or the call's deadline;
    // two threads asking at once share the one fetch (a call re-entering on the fetching thread
    // fetches on its own). A failed fetch caches nothing.
    std::shared_ptr<VRDCloudConfig> cloudConfig();
    void setCloudConfig(std::shared_ptr<VRDCloudConfig> config);
    std::shared_ptr<WAAuthenticationCredential> authenticationCredential();
    void setAuthenticationCredential(std::shared_ptr<WAAuthenticationCredential> credential);

    void initializeSocialLogin();
    void monitorNetWorkStatus();
    void reachabilityChanged(int status);
    void uploadLog();

    // Push set-up and delivery (AppDelegatePush.cpp).
    void initAPNs(const QVariantMap &launchOptions);
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &deviceToken);
    void didFailToRegisterForRemoteNotificationsWithError(const QString &error);
    void didReceiveRemoteNotification(const QJsonObject &payload);
    void didReceiveLocalNotification(const QVariantMap &notification);
    void handleAPNsMsg(const QJsonObject &payload);

    // Silent re-login at start-up and the client report after it (AppDelegateAuthorize.cpp).
    // The re-login blocks on the service: run it off the main thread.
    void userAuthorize();
    void submitClientInfo(const Person &person);

private:
    AppDelegate() = default;
    mutable QMutex m_mutex;
    std::shared_ptr<AuthorizeInfo> m_authorizeInfo;
    QUrl m_appURL;
    Reachability *m_reachAbility = nullptr;
    AppDelegateUi *m_ui = nullptr;
    VRDAudioConverter *m_audioConverter = nullptr;

    // Guard the cached values only, never a fetch: a thread waiting for a fetch may run its
    // event loop, and whatever re-enters through it must find no lock taken.
    struct CloudConfigFetch;
    QMutex m_cloudConfigMutex;
    QMutex m_credentialMutex;
    std::shared_ptr<VRDCloudConfig> m_cloudConfig;
    std::shared_ptr<CloudConfigFetch> m_cloudConfigFetch; // the fetch in flight
    std::shared_ptr<WAAuthenticationCredential> m_authenticationCredential;
};
