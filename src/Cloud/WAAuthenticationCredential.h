#pragma once

#include "WAAuthenticationDelegate.h"
#include "WACloudAccessToken.h"
#include "WACloudURLRequest.h"
#include "WAError.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The storage account name and its Base64 access key: builds service URLs and signs every
// request with SharedKey for service version "2011-08-18". The proxy forms send requests to a
// proxy service with its login token, or with an access-control token, instead.
//
// Service URLs: the setting storage.<service> (blob, queue, table) is a full base URL when set;
// path style for the emulator, e.g. http://127.0.0.1:10000/devstoreaccount1/. Otherwise the base
// is http://<account>.<service>.<storage.domain>/. The signed resource is always "/" + account
// + the URL path, so with path style the account appears twice
// ("/devstoreaccount1/devstoreaccount1/container/blob"). That is what the emulator checks: it
// signs "/<account>" followed by the request path as received.
class WAAuthenticationCredential : public std::enable_shared_from_this<WAAuthenticationCredential>
{
public:
    using Ptr = std::shared_ptr<WAAuthenticationCredential>;

    static Ptr credentialWithAzureServiceAccount(const QString &accountName, const QString &accessKey);
    WAAuthenticationCredential(const QString &accountName, const QString &accessKey);

    // Proxy variants.
    static Ptr initWithProxyURL(const QUrl &proxyURL, const QString &user, const QString &password);
    static Ptr initWithProxyURL(const QUrl &proxyURL, const QUrl &tablesService, const QUrl &blobsService,
                                const QString &user, const QString &password);
    // A proxy credential whose requests carry the access-control login's token.
    static Ptr initWithProxyURL(const QUrl &proxyURL, const WACloudAccessToken::Ptr &accessToken);

    // Proxy logins. The synchronous forms wait as authenticate() does; nullptr (with the error)
    // when the login failed.
    static Ptr authenticateCredentialSynchronousWithProxyURL(const QUrl &proxyURL, const QString &user,
                                                             const QString &password, WAError *error);
    static Ptr authenticateCredentialSynchronousWithProxyURL(const QUrl &proxyURL, const QUrl &tableServiceURL,
                                                             const QUrl &blobServiceURL, const QString &user,
                                                             const QString &password, WAError *error);
    // The credential at once; the handler (main thread) tells how its login went.
    static Ptr authenticateCredentialWithProxyURL(const QUrl &proxyURL, const QString &user, const QString &password,
                                                  std::function<void(const WAError &error)> handler);
    // As above, telling the delegate; the delegate must outlive the login.
    static Ptr authenticateCredentialWithProxyURL(const QUrl &proxyURL, const QString &user, const QString &password,
                                                  WAAuthenticationDelegate *delegate);
    static Ptr authenticateCredentialWithProxyURL(const QUrl &proxyURL, const WACloudAccessToken::Ptr &accessToken);

    bool usesProxy() const { return m_usesProxy; }
    QString accountName() const { return m_accountName; }
    QString accessKey() const { return m_accessKey; }
    QUrl proxyURL() const { return m_proxyURL; }
    QString token() const;
    QUrl tableServiceURL() const { return m_tableServiceURL; }
    QUrl blobServiceURL() const { return m_blobServiceURL; }
    WACloudAccessToken::Ptr accessToken() const { return m_accessToken; }
    WAError authError() const;

    // The absolute URL of an endpoint ("?comp=list", "/name?restype=container") of a service
    // ("blob", "queue", "table"); an empty URL when it cannot be formed.
    QUrl URLforEndpoint(const QString &endpoint, const QString &storageType) const;

    // `args` holds extra header names and values: name, value, name, value, ...
    // A body of nullopt signs an empty Content-Length; an empty body signs "0" and sends none.
    WACloudURLRequest::Ptr authenticatedRequestWithURL(const QUrl &url, bool blobSemantics, bool queueSemantics,
                                                       const QString &httpMethod,
                                                       const std::optional<QByteArray> &contentData,
                                                       const QString &contentType, const QVariantMap &metadata,
                                                       const QStringList &args = {}) const;
    WACloudURLRequest::Ptr authenticatedRequestWithEndpoint(const QString &endpoint, const QString &storageType,
                                                            const QStringList &args = {}) const;
    WACloudURLRequest::Ptr authenticatedRequestWithEndpoint(const QString &endpoint, const QString &storageType,
                                                            const QString &httpMethod,
                                                            const QStringList &args = {}) const;
    WACloudURLRequest::Ptr authenticatedRequestWithEndpoint(const QString &endpoint, const QString &storageType,
                                                            const QString &httpMethod,
                                                            const std::optional<QByteArray> &contentData,
                                                            const QString &contentType,
                                                            const QStringList &args = {}) const;
    WACloudURLRequest::Ptr authenticatedRequestWithEndpoint(const QString &endpoint, const QString &storageType,
                                                            const QString &httpMethod,
                                                            const std::optional<QByteArray> &contentData,
                                                            const QString &contentType, const QVariantMap &metadata,
                                                            const QStringList &args = {}) const;

    // The SharedKey string-to-sign of a blob or queue request (blobOrQueue) or of a table
    // request. `canonicalHeaders` are the "name:value" lines of the x-ms- headers.
    static QString stringToSign(const QString &accountName, const QUrl &url, bool blobOrQueue,
                                const QString &httpMethod, const QString &contentLength,
                                const QString &contentMD5, const QString &contentType, const QString &date,
                                QStringList canonicalHeaders);
    // "/" + account + the URL path as sent, then the query as the service for version 2011-08-18
    // reads it: blob and queue add a line "name:value" per parameter (names lower-cased and
    // sorted, values decoded); tables add only "?comp=" and its value.
    static QString canonicalizedResource(const QString &accountName, const QUrl &url, bool blobOrQueue);
    static QString dateHeaderValue(const QDateTime &utc);

    // Proxy login: posts the user and password and keeps the returned token. The handler runs
    // on the main thread.
    void authenticateWithCompletionHandler(std::function<void(const WAError &error)> handler);
    // Waits on the calling thread's event loop, bounded by the transfer time-out; ends with an
    // error when the application quits.
    bool authenticate(WAError *error);

private:
    WAAuthenticationCredential() = default;
    WACloudURLRequest::Ptr proxyRequest(const QUrl &url, bool queueSemantics, const QString &httpMethod,
                                        const std::optional<QByteArray> &contentData, const QString &contentType,
                                        const QStringList &args) const;

    bool m_usesProxy = false;
    QString m_accountName;
    QString m_accessKey;
    QUrl m_proxyURL;
    QString m_username;
    QString m_password;
    QUrl m_tableServiceURL;
    QUrl m_blobServiceURL;
    WACloudAccessToken::Ptr m_accessToken;
    mutable QMutex m_mutex; // guards the proxy login's results
    QString m_token;
    WAError m_authError;
};
