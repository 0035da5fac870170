#pragma once

#include "WACloudAccessControlClient.h"
#include "ViewController.h"

#include <QUrl>

class QWebEngineView;
class WALoginWebPage;

// Hosts an identity provider's sign-in pages. Every page gets a script that turns the
// access-control service's token notification (window.external.Notify) into a navigation to
// "acs://settoken?token=<notification>"; that navigation is caught here and becomes the token.
// A token is taken only from a page of the access-control service that served the provider
// list (`serviceURL`: same scheme, host and port) and only when it applies to that list's realm.
class WALoginWebViewController : public ViewController
{
    Q_OBJECT
public:
    WALoginWebViewController(const WACloudAccessControlHomeRealm::Ptr &homeRealm, bool allowsClose,
                             WACloudAccessControlClient::LoginHandler handler, const QUrl &serviceURL,
                             QWidget *parent = nullptr);
    ~WALoginWebViewController() override;

    WACloudAccessControlHomeRealm::Ptr homeRealm() const { return m_realm; }
    QWebEngineView *webView() const { return m_webView; }
    // The activity indicator in the bar while a page loads.
    void showProgress();
    // The notification's properties from a token address; nothing without an "=".
    static std::optional<QVariantMap> parsePairs(const QString &address);
    // The script put before every page.
    static QString scriptPrefix();

protected:
    void viewDidLoad() override;

private:
    friend class WALoginWebPage;
    // False refuses the navigation.
    bool shouldStartLoad(const QUrl &url, bool isMainFrame);
    bool tokenAddressAccepted(const WACloudAccessToken &token) const;
    void loadFinished(bool ok);

    WACloudAccessControlHomeRealm::Ptr m_realm;
    bool m_allowsClose; // kept for the screens above; unused here
    WACloudAccessControlClient::LoginHandler m_handler;
    QUrl m_serviceURL;
    QWebEngineView *m_webView = nullptr;
    WALoginWebPage *m_page = nullptr;
    bool m_loading = false; // counted in the network activity
    bool m_finished = false; // the handler ran
};
