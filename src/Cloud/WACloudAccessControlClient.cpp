/*
 * Holds the address of the identity-provider list, built from a service namespace and a realm,
 * fetches and parses that list, and parses the token notification that a finished sign-in
 * delivers. The list and the notification are read with regular expressions, not a JSON parser:
 * only quoted string values without inner quotes are kept, plus plain digit values in the
 * notification. The process's token is a static shared_ptr guarded by a mutex. loginFinished sets
 * it, sharedToken reads it and logOut clears it, each under that mutex.
 */
#include "WACloudAccessControlClient.h"

#include "AppConfig.h"
#include "ReplyLimit.h"
#include "URLEncode.h"
#include "WACloudURLRequest.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcCloud)

static QMutex s_tokenMutex;
static WACloudAccessToken::Ptr s_token;

std::shared_ptr<WACloudAccessControlClient> WACloudAccessControlClient::accessControlClientForNamespace(
    const QString &serviceNamespace, const QString &realm)
{
    return std::make_shared<WACloudAccessControlClient>(serviceNamespace, realm);
}

WACloudAccessControlClient::WACloudAccessControlClient(const QString &serviceNamespace, const QString &realm)
    : m_serviceNamespace(serviceNamespace)
    , m_realm(realm)
{
    // StrictMode makes a malformed address an invalid QUrl instead of a repaired one. The realm is
    // URL-encoded as a query value; the namespace and the configured access-control host go in as
    // they are.
    m_serviceURL = QUrl(QStringLiteral("https://%1.%2/v2/metadata/IdentityProviders.js?protocol=javascriptnotify&realm=%3"
                                       "&version=1.0")
                            .arg(serviceNamespace, AppConfig::instance().value(QStringLiteral("storage.accesscontrol")),
                                 URLEncode::URLEncode(realm)),
                        QUrl::StrictMode);
}

WACloudAccessToken::Ptr WACloudAccessControlClient::sharedToken()
{
    // The shared_ptr is copied out while the lock is held, so a concurrent logOut cannot reset it
    // halfway through the copy.
    QMutexLocker lock(&s_tokenMutex);
    return s_token;
}

void WACloudAccessControlClient::logOut()
{
    QMutexLocker lock(&s_tokenMutex);
    s_token.reset();
}

bool WACloudAccessControlClient::loginFinished(const WACloudAccessToken::Ptr &token)
{
    // A null token is refused and leaves the earlier token in place.
    if (!token)
        return false;
    QMutexLocker lock(&s_tokenMutex);
    s_token = token;
    return true;
}

// Strips any of `characters` from both ends, not a fixed prefix or suffix. Example:
// trimmed("[[x]]", "[]") gives "x", and a text made only of those characters gives "".
static QString trimmed(const QString &text, const QString &characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && characters.contains(text[start]))
        ++start;
    while (end > start && characters.contains(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Matches "key":"value" where neither side holds a quote. Numbers, booleans and nested values are
// not matched, and the callers drop pairs with an empty key or value.
static const QRegularExpression kTextPair(QStringLiteral("\"([^\"]*)\":\"([^\"]*)\""));

QList<WACloudAccessControlHomeRealm::Ptr> WACloudAccessControlClient::parseIdentityProviders(const QString &text)
{
    static const QRegularExpression suffixes(QStringLiteral("\"EmailAddressSuffixes\":\\[(\"([^\"]*)\",?)*\\]"));
    QList<WACloudAccessControlHomeRealm::Ptr> providers;
    // Example: [{"Name":"A"},{"Name":"B"}] loses its outer brackets and splits at "},{" into
    // {"Name":"A" and "Name":"B"}. Each piece then loses its leftover brace, which leaves one
    // object's pairs per provider.
    for (const QString &item : trimmed(text, QStringLiteral("[]")).split(QStringLiteral("},{"))) {
        const QString provider = trimmed(item, QStringLiteral("{}"));
        QMap<QString, QString> pairs;
        for (const QRegularExpressionMatch &match : kTextPair.globalMatch(provider)) {
            if (!match.captured(1).isEmpty() && !match.captured(2).isEmpty())
                pairs.insert(match.captured(1), match.captured(2));
        }
        QStringList emails;
        const QRegularExpressionMatch match = suffixes.match(provider);
        for (int group = 1; match.hasMatch() && group <= match.lastCapturedIndex(); ++group) {
            if (!match.captured(group).isEmpty())
                emails << match.captured(group);
        }
        // Only the provider whose Name is exactly that text gets "pcexp=false" added to its
        // LoginUrl. It is joined with "&" when the address already holds a "?", and with "?"
        // otherwise. Without a LoginUrl pair, operator[] adds an empty one, which then becomes
        // "?pcexp=false".
        if (pairs.value(QStringLiteral("Name")) == QString::fromUtf8("Windows Live™ ID")) {
            QString &login = pairs[QStringLiteral("LoginUrl")];
            login += login.contains(QLatin1Char('?')) ? QStringLiteral("&pcexp=false") : QStringLiteral("?pcexp=false");
        }
        providers << std::make_shared<WACloudAccessControlHomeRealm>(pairs, emails);
    }
    // stable_sort keeps providers of equal name in reply order. A provider with no Name pair sorts
    // first, with its empty name.
    std::stable_sort(providers.begin(), providers.end(), [](const auto &a, const auto &b) { return a->name() < b->name(); });
    return providers;
}

void WACloudAccessControlClient::getIdentityProviders(const QUrl &url, const ProvidersHandler &block)
{
    qCInfo(lcCloud) << "Fetching identity providers";
    const WACloudURLRequest::Ptr request = WACloudURLRequest::requestWithURL(url);
    // The reply size is capped by the application's JSON reply limit.
    request->setMaxReplyBytes(ReplyLimit::apiJson().maxBytes);
    request->fetchDataWithCompletionHandler(
        [block](const WACloudURLRequest::Ptr &, const QByteArray &data, const WAError &error) {
            if (error) {
                // On failure the handler gets an empty list and the error. A reply that parses to
                // nothing gives an empty list and no error.
                block({}, error);
                return;
            }
            const QList<WACloudAccessControlHomeRealm::Ptr> providers = parseIdentityProviders(QString::fromUtf8(data));
            QStringList names;
            for (const auto &provider : providers)
                names << provider->name();
            qCInfo(lcCloud).noquote() << "Found identity providers:" << names.join(QStringLiteral(", "));
            block(providers, WAError());
        });
}

std::optional<QVariantMap> WACloudAccessControlClient::parsePairs(const QString &address)
{
    // Everything after the first "=" is the notification. Example:
    // "x?token=%7B%22a%22%3A%22b%22%7D" decodes to {"a":"b"}, and its braces are trimmed before
    // matching.
    const qsizetype eq = address.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    // Percent escapes only: the page's script puts the notification in the address unescaped, so a
    // "+" in it (Base64 of the token) is a "+", never a blank.
    const QString text = trimmed(QUrl::fromPercentEncoding(address.mid(eq + 1).toUtf8()), QStringLiteral("{}"));
    QVariantMap pairs;
    for (const QRegularExpressionMatch &match : kTextPair.globalMatch(text)) {
        if (!match.captured(1).isEmpty() && !match.captured(2).isEmpty())
            pairs.insert(match.captured(1), match.captured(2));
    }
    static const QRegularExpression number(QStringLiteral("\"([^\"]*)\":([0-9]*)"));
    // A string value starts with a quote, so the digit capture is empty there and the emptiness
    // check skips that pair. Example: "expires":3600 becomes the int 3600 under "expires".
    for (const QRegularExpressionMatch &match : number.globalMatch(text)) {
        if (!match.captured(1).isEmpty() && !match.captured(2).isEmpty())
            pairs.insert(match.captured(1), match.captured(2).toInt());
    }
    return pairs;
}
