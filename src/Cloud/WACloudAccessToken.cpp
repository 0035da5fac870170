/*
 * Builds a token from the sign-in notification's properties. The times and plain strings are
 * copied as they are. securityToken arrives XML-escaped: it is unescaped, cut to start at its
 * first element, parsed, and the text WAXMLHelper::getStringErrorValue reads from the root element
 * is Base64-decoded as UTF-8. That text becomes the token, and its "&"-separated "name=value"
 * parts become URL-decoded claims. When the XML does not parse or the bytes are not valid UTF-8,
 * the token and claims stay empty while the other fields keep their values.
 */
#include "WACloudAccessToken.h"

#include "URLEncode.h"
#include "WASimpleBase64.h"
#include "WAXMLHelper.h"

#include <QStringDecoder>

WACloudAccessToken::WACloudAccessToken(const QVariantMap &dictionary, const WACloudAccessControlHomeRealm::Ptr &realm)
    : m_appliesTo(dictionary.value(QStringLiteral("appliesTo")).toString())
    , m_tokenType(dictionary.value(QStringLiteral("tokenType")).toString())
    , m_expires(dictionary.value(QStringLiteral("expires")).toLongLong())
    , m_created(dictionary.value(QStringLiteral("created")).toLongLong())
    , m_identityProvider(realm ? realm->name() : QString())
{
    QString text = dictionary.value(QStringLiteral("securityToken")).toString();
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // "&amp;" is replaced last so each entity is unescaped only once: "&amp;lt;" becomes "&lt;",
    // not "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Whatever stands before the document's first element after its declaration goes.
    const qsizetype declarationEnd = text.indexOf(QLatin1String("?>"));
    if (declarationEnd >= 0) {
        // Example: "xx<?xml version='1.0'?>\n<a>…" keeps text from "<a>" on. A text without a
        // declaration is not cut.
        const qsizetype element = text.indexOf(QLatin1Char('<'), declarationEnd);
        if (element >= 0)
            text = text.mid(element);
    }
    xmlDocPtr document = WAXMLHelper::parse(text.toUtf8());
    if (!document)
        return;
    const QString encoded = WAXMLHelper::getStringErrorValue(xmlDocGetRootElement(document));
    // The document is freed as soon as the root's text is read; nothing else of it is used.
    xmlFreeDoc(document);
    const std::optional<QByteArray> bytes = WASimpleBase64::dataWithBase64DecodedString(encoded);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString token = bytes ? QString(utf8(*bytes)) : QString();
    // A decoding error returns before the token is set, so a half-decoded credential is never
    // kept.
    if (utf8.hasError())
        return;
    m_securityToken = token;
    // Each part splits at its first "=": "a=1&b=2=3&x" gives a → "1" and b → "2=3". A part with no
    // "=" is skipped, and a later duplicate name replaces the earlier one.
    for (const QString &part : m_securityToken.split(QLatin1Char('&'))) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq >= 0)
            m_claims.insert(URLEncode::URLDecode(part.left(eq)), URLEncode::URLDecode(part.mid(eq + 1)));
    }
}

void WACloudAccessToken::signRequest(const WACloudURLRequest::Ptr &request) const
{
    request->setValue("OAuth " + m_securityToken.toUtf8(), "Authorization");
}

QString WACloudAccessToken::description() const
{
    // The token and its claims are credentials and stay out of the text.
    return QStringLiteral("CloudAccessToken: { appliesTo = %1, tokenType = %2, expireDate = %3, createDate = %4, "
                          "securityToken = <hidden>, claims = <%5 hidden> }")
        .arg(m_appliesTo, m_tokenType, expireDate().toString(Qt::ISODate), createDate().toString(Qt::ISODate))
        .arg(m_claims.size());
}
