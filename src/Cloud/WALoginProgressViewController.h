#pragma once

#include "WACloudAccessControlClient.h"
#include "ViewController.h"

#include <QUrl>

// First screen of the access-control login: fetches the identity-provider list each time it
// is shown, then replaces itself in its navigation controller by the web login (one provider)
// or the picker (several). A failed fetch shows the alert "Login" and the screen stays.
class WALoginProgressViewController : public ViewController
{
    Q_OBJECT
public:
    WALoginProgressViewController(const QUrl &url, bool allowsClose,
                                  WACloudAccessControlClient::LoginHandler handler, QWidget *parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; } // before it is shown
    bool allowsClose() const { return m_allowsClose; }
    void getIdentityProvidersWithBlock(const WACloudAccessControlClient::ProvidersHandler &block);

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void showProviders(const QList<WACloudAccessControlHomeRealm::Ptr> &providers, const WAError &error);

    QUrl m_url;
    bool m_allowsClose;
    WACloudAccessControlClient::LoginHandler m_handler;
};
