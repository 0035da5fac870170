/*
 * Builds requests to the storage services and authenticates them in one of two ways. A credential
 * made from an account name and key signs each request itself. URLforEndpoint places the endpoint
 * under the account's service base, and canonicalizedResource and stringToSign turn the URL,
 * headers and content into text. An HMAC-SHA256 of that text with the decoded key goes into a
 * SharedKey Authorization header. A credential made with a proxy URL sends its requests to the
 * proxy instead, signed by an access token or carrying the token a login obtained. The login's
 * completion stores the token and error under the mutex that token() and authError() also take.
 */
#include "WAAuthenticationCredential.h"

#include "AppConfig.h"
#include "SyncWait.h"
#include "WASimpleBase64.h"
#include "WAXMLHelper.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QLocale>
#include <QMap>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QTimeZone>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

static const QString kVersion = QStringLiteral("2011-08-18");

// Shared-key form: only the account name and key are stored, and requests are later signed with
// that key.
WAAuthenticationCredential::Ptr WAAuthenticationCredential::credentialWithAzureServiceAccount(
    const QString &accountName, const QString &accessKey)
{
    return std::make_shared<WAAuthenticationCredential>(accountName, accessKey);
}

WAAuthenticationCredential::WAAuthenticationCredential(const QString &accountName, const QString &accessKey)
    : m_accountName(accountName)
    , m_accessKey(accessKey)
{
}

// Proxy form without service URLs. Nothing is sent until authenticate or
// authenticateWithCompletionHandler runs.
WAAuthenticationCredential::Ptr WAAuthenticationCredential::initWithProxyURL(const QUrl &proxyURL,
                                                                             const QString &user,
                                                                             const QString &password)
{
    return initWithProxyURL(proxyURL, QUrl(), QUrl(), user, password);
}

WAAuthenticationCredential::Ptr WAAuthenticationCredential::initWithProxyURL(const QUrl &proxyURL,
                                                                             const QUrl &tablesService,
                                                                             const QUrl &blobsService,
                                                                             const QString &user,
                                                                             const QString &password)
{
    Ptr credential(new WAAuthenticationCredential);
    // m_usesProxy sends every request built later through proxyRequest instead of the shared-key
    // signing.
    credential->m_usesProxy = true;
    credential->m_proxyURL = proxyURL;
    credential->m_tableServiceURL = tablesService;
    credential->m_blobServiceURL = blobsService;
    credential->m_username = user;
    credential->m_password = password;
    return credential;
}

// Token form: proxyRequest lets the access token sign each request, so no login takes place.
WAAuthenticationCredential::Ptr WAAuthenticationCredential::initWithProxyURL(const QUrl &proxyURL,
                                                                             const WACloudAccessToken::Ptr &accessToken)
{
    Ptr credential(new WAAuthenticationCredential);
    credential->m_usesProxy = true;
    credential->m_proxyURL = proxyURL;
    credential->m_accessToken = accessToken;
    return credential;
}

WAAuthenticationCredential::Ptr WAAuthenticationCredential::authenticateCredentialSynchronousWithProxyURL(
    const QUrl &proxyURL, const QString &user, const QString &password, WAError *error)
{
    return authenticateCredentialSynchronousWithProxyURL(proxyURL, QUrl(), QUrl(), user, password, error);
}

WAAuthenticationCredential::Ptr WAAuthenticationCredential::authenticateCredentialSynchronousWithProxyURL(
    const QUrl &proxyURL, const QUrl &tableServiceURL, const QUrl &blobServiceURL, const QString &user,
    const QString &password, WAError *error)
{
    // Blocks in authenticate until the login completes. It returns null on failure, with the
    // reason in error when one is given.
    Ptr credential = initWithProxyURL(proxyURL, tableServiceURL, blobServiceURL, user, password);
    return credential->authenticate(error) ? credential : nullptr;
}

WAAuthenticationCredential::Ptr WAAuthenticationCredential::authenticateCredentialWithProxyURL(
    const QUrl &proxyURL, const QString &user, const QString &password, std::function<void(const WAError &)> handler)
{
    // Starts the login and returns at once. The handler runs on completion; the token is stored
    // only if the credential still lives then.
    Ptr credential = initWithProxyURL(proxyURL, user, password);
    credential->authenticateWithCompletionHandler(std::move(handler));
    return credential;
}

WAAuthenticationCredential::Ptr WAAuthenticationCredential::authenticateCredentialWithProxyURL(
    const QUrl &proxyURL, const QString &user, const QString &password, WAAuthenticationDelegate *delegate)
{
    return authenticateCredentialWithProxyURL(proxyURL, user, password, [delegate](const WAError &error) {
        // A null delegate still lets the login store its token; only the report is dropped.
        if (!delegate)
            return;
        if (error)
            delegate->loginDidFailWithError(error);
        else
            delegate->loginDidSucceed();
    });
}

WAAuthenticationCredential::Ptr WAAuthenticationCredential::authenticateCredentialWithProxyURL(
    const QUrl &proxyURL, const WACloudAccessToken::Ptr &accessToken)
{
    return initWithProxyURL(proxyURL, accessToken);
}

QString WAAuthenticationCredential::token() const
{
    // The login's completion writes m_token and m_authError under this same mutex, possibly from
    // another thread.
    QMutexLocker lock(&m_mutex);
    return m_token;
}

WAError WAAuthenticationCredential::authError() const
{
    QMutexLocker lock(&m_mutex);
    return m_authError;
}

static QUrl serviceBase(const QString &account, const QString &type)
{
    // A configured "storage.<type>" URL takes precedence. It gets a trailing "/" so that endpoints
    // are appended under its path. Otherwise the host is built as account.type.domain: "acme" and
    // "blob" give host "acme.blob.<domain>" with path "/".
    const QString configured = AppConfig::instance().value(QStringLiteral("storage.") + type).trimmed();
    if (!configured.isEmpty())
        return QUrl(configured.endsWith(QLatin1Char('/')) ? configured : configured + QLatin1Char('/'));
    QUrl base;
    base.setScheme(QStringLiteral("http"));
    base.setHost(account + QLatin1Char('.') + type + QLatin1Char('.')
                 + AppConfig::instance().value(QStringLiteral("storage.domain")));
    base.setPath(QStringLiteral("/"));
    return base;
}

QUrl WAAuthenticationCredential::URLforEndpoint(const QString &endpoint, const QString &storageType) const
{
    // A null endpoint or type yields an empty URL, which authenticatedRequestWithURL turns into a
    // null request.
    if (endpoint.isNull() || storageType.isNull())
        return {};
    // Lower-cased so that "Table" selects the same proxy prefix and configuration key as "table".
    const QString type = storageType.toLower();
    QUrl base;
    QString relative = endpoint;
    if (m_usesProxy) {
        base = m_proxyURL;
        // Tables and queues go to their proxy handlers, and any other type keeps the endpoint as
        // given. The table prefix supplies its own "/", while the queue prefix is followed
        // directly by endpoint.
        if (type == QLatin1String("table"))
            relative = QStringLiteral("/AzureTablesProxy.axd/%1").arg(endpoint);
        else if (type == QLatin1String("queue"))
            relative = QStringLiteral("/AzureQueuesProxy.axd%1").arg(endpoint);
    } else {
        base = serviceBase(m_accountName, type);
        // Relative to the base path, so that a path-style base keeps its account segment.
        if (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
    }
    QUrl url;
    if (m_usesProxy) {
        // Resolved against the proxy URL, so the absolute handler path replaces the proxy's own
        // path. A proxy path "/app/" with table endpoint "T" gives path "/AzureTablesProxy.axd/T".
        const QUrl rel(relative, QUrl::TolerantMode);
        url = base.isValid() && rel.isValid() ? base.resolved(rel) : QUrl();
    } else if (base.isValid()) {
        // Appended to the base, never resolved against it: a blob name is not a relative
        // reference, and its "." or ".." segments must not walk the path.
        const qsizetype query = relative.indexOf(QLatin1Char('?'));
        url = base;
        // left(-1) returns the whole text when there is no "?". With base path "/acct/" and
        // endpoint "/c/b?comp=list", the path becomes "/acct/c/b" and the query "comp=list".
        url.setPath(base.path() + relative.left(query), QUrl::TolerantMode);
        if (query >= 0)
            url.setQuery(relative.mid(query + 1), QUrl::TolerantMode);
    }
    if (!url.isValid() || url.isRelative()) {
        // Only the endpoint is logged; the caller receives an empty URL.
        qCWarning(lcCloud).noquote() << "Service URL could not be created for endpoint:" << endpoint;
        return {};
    }
    return url;
}

WACloudURLRequest::Ptr WAAuthenticationCredential::authenticatedRequestWithEndpoint(
    const QString &endpoint, const QString &storageType, const QStringList &args) const
{
    // Convenience overloads: a GET with no body, content type or metadata fills in whatever the
    // caller leaves out.
    return authenticatedRequestWithEndpoint(endpoint, storageType, QStringLiteral("GET"), std::nullopt, QString(),
                                            QVariantMap(), args);
}

WACloudURLRequest::Ptr WAAuthenticationCredential::authenticatedRequestWithEndpoint(
    const QString &endpoint, const QString &storageType, const QString &httpMethod, const QStringList &args) const
{
    return authenticatedRequestWithEndpoint(endpoint, storageType, httpMethod, std::nullopt, QString(),
                                            QVariantMap(), args);
}

WACloudURLRequest::Ptr WAAuthenticationCredential::authenticatedRequestWithEndpoint(
    const QString &endpoint, const QString &storageType, const QString &httpMethod,
    const std::optional<QByteArray> &contentData, const QString &contentType, const QStringList &args) const
{
    return authenticatedRequestWithEndpoint(endpoint, storageType, httpMethod, contentData, contentType,
                                            QVariantMap(), args);
}

WACloudURLRequest::Ptr WAAuthenticationCredential::authenticatedRequestWithEndpoint(
    const QString &endpoint, const QString &storageType, const QString &httpMethod,
    const std::optional<QByteArray> &contentData, const QString &contentType, const QVariantMap &metadata,
    const QStringList &args) const
{
    const QString type = storageType.toLower();
    // "blob" and "queue" select the rules that sign query parameters and canonical headers. Every
    // other type, tables included, gets the table rules.
    return authenticatedRequestWithURL(URLforEndpoint(endpoint, storageType), type == QLatin1String("blob"),
                                       type == QLatin1String("queue"), httpMethod, contentData, contentType,
                                       metadata, args);
}

QString WAAuthenticationCredential::dateHeaderValue(const QDateTime &utc)
{
    // The en_US locale keeps day and month names English whatever the system locale is, and the
    // conversion to UTC makes the literal "GMT" true.
    return QLocale(QStringLiteral("en_US"))
        .toString(utc.toTimeZone(QTimeZone::utc()), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

QString WAAuthenticationCredential::canonicalizedResource(const QString &accountName, const QUrl &url,
                                                          bool blobOrQueue)
{
    // The path exactly as it goes on the wire: the service signs the escaped path it receives.
    QString path = url.path(QUrl::FullyEncoded);
    // An empty path signs as "/", so a URL at the account's root still names a resource.
    if (path.isEmpty())
        path = QStringLiteral("/");
    // Account "acct" with path "/c/b%20x" gives "/acct/c/b%20x".
    QString resource = QLatin1Char('/') + accountName + path;
    // Query names lower-cased and values decoded ("+" read as a blank), as the service reads them.
    QMap<QString, QStringList> parameters;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &part : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // A part without "=" records its name with an empty value. A repeated name collects all of
        // its values under one key.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        auto decoded = [](QString text) {
            return QUrl::fromPercentEncoding(text.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
        };
        parameters[decoded(part.left(eq)).toLower()] << (eq < 0 ? QString() : decoded(part.mid(eq + 1)));
    }
    // Only "comp" is signed for tables: "?comp=metadata" on path "/T" gives
    // "/acct/T?comp=metadata"; other parameters are left out.
    if (!blobOrQueue) {
        // Tables sign only a "comp" parameter, in its query form.
        if (parameters.contains(QStringLiteral("comp")))
            resource += QStringLiteral("?comp=") + parameters.value(QStringLiteral("comp")).join(QLatin1Char(','));
        return resource;
    }
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        // Values of one name are sorted and comma-joined, and QMap yields the keys in ascending
        // order. "?restype=container&comp=list" therefore gives
        // "/acct/c\ncomp:list\nrestype:container".
        std::sort(it->begin(), it->end());
        resource += QLatin1Char('\n') + it.key() + QLatin1Char(':') + it->join(QLatin1Char(','));
    }
    return resource;
}

QString WAAuthenticationCredential::stringToSign(const QString &accountName, const QUrl &url, bool blobOrQueue,
                                                 const QString &httpMethod, const QString &contentLength,
                                                 const QString &contentMD5, const QString &contentType,
                                                 const QString &date, QStringList canonicalHeaders)
{
    const QString resource = canonicalizedResource(accountName, url, blobOrQueue);
    if (!blobOrQueue) {
        // Table form, five lines: method, body MD5, content type, date and resource. Canonical
        // headers play no part here.
        return httpMethod + QLatin1Char('\n') + contentMD5 + QLatin1Char('\n') + contentType + QLatin1Char('\n')
            + date + QLatin1Char('\n') + resource;
    }
    // Whole "name:value" lines are sorted, which orders them by name first.
    std::sort(canonicalHeaders.begin(), canonicalHeaders.end());
    // The blob and queue form has the method, two empty lines, the length, one empty line, the
    // content type and six empty lines. The sorted headers and the resource follow. The date is
    // signed only as the x-ms-date header.
    return httpMethod + QLatin1Char('\n') + QLatin1Char('\n') + QLatin1Char('\n') + contentLength
        + QLatin1Char('\n') + QLatin1Char('\n') + contentType + QLatin1Char('\n') + QString(6, QLatin1Char('\n'))
        + canonicalHeaders.join(QLatin1Char('\n')) + QLatin1Char('\n') + resource;
}

WACloudURLRequest::Ptr WAAuthenticationCredential::authenticatedRequestWithURL(
    const QUrl &url, bool blobSemantics, bool queueSemantics, const QString &httpMethod,
    const std::optional<QByteArray> &contentData, const QString &contentType, const QVariantMap &metadata,
    const QStringList &args) const
{
    // An empty URL, as URLforEndpoint returns on failure, yields a null request before anything is
    // signed.
    if (url.isEmpty())
        return nullptr;
    if (m_usesProxy)
        return proxyRequest(url, queueSemantics, httpMethod, contentData, contentType, args);

    // The length is given only when a body is; an empty body signs as "0".
    const QString contentLength = contentData ? QString::number(contentData->size()) : QString();
    WACloudURLRequest::Ptr request = WACloudURLRequest::requestWithURL(url);
    request->setHttpMethod(httpMethod);
    // Values as the service reads them: a header value's surrounding blanks are not part of it.
    for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it)
        request->setValue(it.value().toString().trimmed().toUtf8(), "x-ms-meta-" + it.key().toLower().toUtf8());

    const QString date = dateHeaderValue(QDateTime::currentDateTimeUtc());
    QStringList headerLines;
    // args alternate name and value, and an odd trailing name is dropped. Each pair is both sent
    // and signed, with the name exactly as given, not lower-cased.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        headerLines << args[i] + QLatin1Char(':') + args[i + 1];
        request->setValue(args[i + 1].toUtf8(), args[i].toUtf8());
    }
    // Date and version always join the header lines, although the table form of stringToSign
    // ignores them.
    headerLines << QStringLiteral("x-ms-date:") + date;
    headerLines << QStringLiteral("x-ms-version:") + kVersion;
    // Signed with the same lower-cased keys and trimmed values that were sent above; any
    // difference would make the service's signature differ.
    for (auto it = metadata.constBegin(); it != metadata.constEnd(); ++it)
        headerLines << QStringLiteral("x-ms-meta-%1:%2").arg(it.key().toLower(), it.value().toString().trimmed());

    // A key that does not decode signs with an empty key; the service then refuses the request.
    const QByteArray key = WASimpleBase64::dataWithBase64DecodedString(m_accessKey).value_or(QByteArray());
    const bool blobOrQueue = blobSemantics || queueSemantics;
    QString contentMD5;
    // Only table requests carry a Content-MD5 of the body, which their string-to-sign includes.
    if (!blobOrQueue && contentData) {
        contentMD5 = WASimpleBase64::stringWithBase64EncodedData(
            QCryptographicHash::hash(*contentData, QCryptographicHash::Md5));
        request->setValue(contentMD5.toLatin1(), "content-md5");
    }
    const QString toSign = stringToSign(m_accountName, url, blobOrQueue, httpMethod, contentLength, contentMD5,
                                        contentType, date, headerLines);
    // HMAC-SHA256 of the UTF-8 string-to-sign, keyed with the decoded access key, then
    // base64-encoded.
    const QByteArray signature =
        QMessageAuthenticationCode::hash(toSign.toUtf8(), key, QCryptographicHash::Sha256).toBase64();
    // The string-to-sign and the signature stay out of every log.

    request->setValue(date.toLatin1(), "x-ms-date");
    // Tables are sent no x-ms-version header.
    if (blobOrQueue)
        request->setValue(kVersion.toLatin1(), "x-ms-version");
    // Account "acct" gives "SharedKey acct:<base64 signature>".
    request->setValue("SharedKey " + m_accountName.toUtf8() + ':' + signature, "Authorization");
    if (!contentType.isEmpty())
        request->setValue(contentType.toUtf8(), "Content-Type");
    // Only a non-empty body is attached, even though an empty one was signed with length "0".
    if (contentData && !contentData->isEmpty())
        request->setHTTPBody(*contentData);
    return request;
}

WACloudURLRequest::Ptr WAAuthenticationCredential::proxyRequest(const QUrl &url, bool queueSemantics,
                                                                const QString &httpMethod,
                                                                const std::optional<QByteArray> &contentData,
                                                                const QString &contentType,
                                                                const QStringList &args) const
{
    WACloudURLRequest::Ptr request = WACloudURLRequest::requestWithURL(url);
    request->setHttpMethod(httpMethod);
    // Caller headers go in unsigned, as name and value pairs, with the same odd-trailing-name rule
    // as the shared-key route.
    for (qsizetype i = 0; i + 1 < args.size(); i += 2)
        request->setValue(args[i + 1].toUtf8(), args[i].toUtf8());
    // Asks the proxy for an uncompressed reply.
    request->setValue("identity", "Accept-Encoding");
    // An access token signs the request itself. Otherwise the request carries whatever token()
    // holds when it is built.
    if (m_accessToken)
        m_accessToken->signRequest(request);
    else
        request->setValue(token().toUtf8(), "AuthToken");
    if (queueSemantics)
        request->setValue(kVersion.toLatin1(), "x-ms-version");
    if (!contentType.isEmpty())
        request->setValue(contentType.toUtf8(), "Content-Type");
    // Unlike the shared-key route, an empty body is attached here as well.
    if (contentData)
        request->setHTTPBody(*contentData);
    return request;
}

void WAAuthenticationCredential::authenticateWithCompletionHandler(std::function<void(const WAError &)> handler)
{
    // User and password are escaped: they are text inside the XML document, never markup.
    static const QString kLogin = QStringLiteral(
        "<Login xmlns=\"http://schemas.datacontract.org/2004/07/\"><Password>{password}</Password>"
        "<UserName>{username}</UserName></Login>");
    QString body = kLogin;
    // toHtmlEscaped turns <, >, & and " into entities, so a password containing markup stays text
    // in the document.
    body.replace(QLatin1String("{password}"), m_password.toHtmlEscaped());
    body.replace(QLatin1String("{username}"), m_username.toHtmlEscaped());
    // The absolute path replaces any path the proxy URL has.
    QUrl url = m_proxyURL.resolved(QUrl(QStringLiteral("/AuthenticationService/login")));
    WACloudURLRequest::Ptr request = WACloudURLRequest::requestWithURL(url);
    request->setHttpMethod(QStringLiteral("POST"));
    request->setValue("text/xml; charset=utf-8", "Content-Type");
    request->setHTTPBody(body.toUtf8());
    request->fetchXMLWithCompletionHandler(
        [weak = weak_from_this(), handler](const WACloudURLRequest::Ptr &, xmlDocPtr document, const WAError &error) {
            WAError result = error;
            QString token;
            if (!result) {
                // The token comes from an element named "string" in any namespace. Only the first
                // non-null value is kept.
                WAXMLHelper::performXPath(QStringLiteral("//*[local-name()='string']"), document,
                                          [&token](xmlNodePtr node) {
                                              if (token.isNull())
                                                  token = WAXMLHelper::getStringErrorValue(node);
                                          });
                // A reply without a token, or with an empty one, fails the login even when the
                // transport reported no error.
                if (token.isEmpty())
                    result = WAError(WACloudStorageErrorDomain, -1, QStringLiteral("No token in login reply"));
            }
            // Token and error are replaced together, so a failed login also replaces any earlier
            // token.
            if (Ptr self = weak.lock()) {
                QMutexLocker lock(&self->m_mutex);
                self->m_token = token;
                self->m_authError = result;
            }
            if (handler)
                handler(result);
        });
}

bool WAAuthenticationCredential::authenticate(WAError *error)
{
    struct State
    {
        SyncWait wait;
        WAError error;
    };
    // Shared with the completion, which can still run after this method has returned without
    // waiting for it.
    auto state = std::make_shared<State>();
    authenticateWithCompletionHandler([state](const WAError &e) {
        state->error = e;
        state->wait.finish();
    });
    // The completion runs on the main thread; after the application's quit it never comes.
    const WAError result = state->wait.wait() == SyncWait::Finished
        ? state->error
        : WAError(WACloudStorageErrorDomain, -1, QStringLiteral("the application is quitting"));
    // error is optional; a null pointer just drops the reason.
    if (error)
        *error = result;
    // True exactly when the login ended with no error.
    return !result;
}
