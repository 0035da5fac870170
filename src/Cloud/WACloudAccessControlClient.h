#pragma once

#include "WACloudAccessControlHomeRealm.h"
#include "WACloudAccessToken.h"
#include "WAError.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class ViewController;
class WALoginProgressViewController;

// Login through the cloud access-control service: the user picks an identity provider of the
// namespace, signs in on its web pages, and the service issues a token for the realm. The
// last token of the process is kept until logOut().
class WACloudAccessControlClient
{
public:
    // The end of a sign-in: the token, or nullptr when the user closed the login.
    using LoginHandler = std::function<void(const WACloudAccessToken::Ptr &token)>;
    using ProvidersHandler =
        std::function<void(const QList<WACloudAccessControlHomeRealm::Ptr> &providers, const WAError &error)>;

    static std::shared_ptr<WACloudAccessControlClient> accessControlClientForNamespace(const QString &serviceNamespace,
                                                                                       const QString &realm);
    WACloudAccessControlClient(const QString &serviceNamespace, const QString &realm);

    QString serviceNamespace() const { return m_serviceNamespace; }
    QString realm() const { return m_realm; }
    // https://<namespace>.<access-control host>/v2/metadata/IdentityProviders.js?...
    QUrl serviceURL() const { return m_serviceURL; }

    // The login screens (defined with them, in the UI library). createViewController gives the
    // first screen, to be shown inside a navigation controller; when the login ends a token
    // becomes the process's token and the handler learns whether there is one.
    // showInViewController presents that screen modally in a navigation controller over
    // `controller`, calls the handler and then takes the login away.
    WALoginProgressViewController *createViewController(bool allowsClose, std::function<void(bool loggedIn)> handler);
    void showInViewController(ViewController *controller, bool allowsClose, std::function<void(bool loggedIn)> handler);

    static WACloudAccessToken::Ptr sharedToken();
    static void logOut();
    // The end of a sign-in: a token becomes the process's token; true when there is one.
    static bool loginFinished(const WACloudAccessToken::Ptr &token);

    // The providers of a list address, sorted by name, through the storage request chain.
    static void getIdentityProviders(const QUrl &url, const ProvidersHandler &block);
    static QList<WACloudAccessControlHomeRealm::Ptr> parseIdentityProviders(const QString &text);
    // The token notification's properties from an "acs://settoken?token=<escaped JSON>"
    // address; nothing when the address holds no "=".
    static std::optional<QVariantMap> parsePairs(const QString &address);

private:
    QString m_serviceNamespace;
    QString m_realm;
    QUrl m_serviceURL;
};
