#pragma once

#include "AuthorizeInfo.h"

#include <QMutex>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class AppDelegateUi;
class Reachability;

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

    void initializeSocialLogin();
    void monitorNetWorkStatus();
    void reachabilityChanged(int status);
    void uploadLog();

private:
    AppDelegate() = default;
    mutable QMutex m_mutex;
    std::shared_ptr<AuthorizeInfo> m_authorizeInfo;
    QUrl m_appURL;
    Reachability *m_reachAbility = nullptr;
    AppDelegateUi *m_ui = nullptr;
};
