/*
 * Tests the access-control client. It covers the service address built for a namespace and realm,
 * the identity-provider list fetched from a FixtureServer and parsed, the notification address
 * turned into a token and its claims, and the shared token that loginFinished sets and logOut
 * clears. providers wraps the callback form of getIdentityProviders in waitForReply, so each test
 * reads the list and the error in line. init gives each test a new TestHome and logs out first, so
 * no shared token is left over from the test before.
 */
#include "FixtureServer.h"
#include "StorageWait.h"
#include "TestSupport.h"
#include "URLEncode.h"
#include "WACloudAccessControlClient.h"

#include <QFile>
#include <QTest>

// A missing or unreadable fixture gives an empty array, so the test then fails on its comparisons
// rather than here.
static QByteArray fixture(const QString &name)
{
    QFile file(TestSupport::fixture("cloud/" + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The notification the service's last page hands over: the token is an XML document written with
// entity references whose root holds the Base64 of the form-encoded claims.
static QString notification(const QString &securityToken)
{
    // expires and created are seconds since the epoch, the same numbers tokenFromNotification
    // compares against expires(), created() and expireDate().
    return "{\"appliesTo\":\"http://app/\",\"tokenType\":\"urn:oasis:names:tc:SAML:2.0\",\"securityToken\":\""
        + securityToken + "\",\"expires\":1456812309,\"created\":1456808709}";
}

static QString escapedToken(const QByteArray &claims)
{
    // The claims go into the root element as Base64, so the form-encoded text passes through the
    // XML unchanged.
    QString xml = "<?xml version=\"1.0\"?><wsse:BinarySecurityToken xmlns:wsse=\"urn:x\">" + claims.toBase64()
        + "</wsse:BinarySecurityToken>";
    // After escaping, the result holds no bare double quote, so it can sit inside the JSON string
    // that notification builds.
    return xml.toHtmlEscaped().replace("\"", "&quot;");
}

class TestCloudAcs : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

    std::pair<QList<WACloudAccessControlHomeRealm::Ptr>, WAError> providers(const QUrl &url)
    {
        using Reply = std::pair<QList<WACloudAccessControlHomeRealm::Ptr>, WAError>;
        // The handler packs the provider list and the error into one pair, which waitForReply
        // hands back.
        return waitForReply<Reply>([&](std::function<void(Reply)> reply) {
            WACloudAccessControlClient::getIdentityProviders(
                url, [reply](const auto &list, const WAError &error) { reply({list, error}); });
        });
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        // With no shared token at the start, the first check in tokenFromNotification holds.
        WACloudAccessControlClient::logOut();
    }

    void cleanup()
    {
        m_home.reset();
        // A test may have set the storage timeout variable, so it is removed to keep the next test
        // unaffected.
        qunsetenv("YSJ_STORAGE_TIMEOUT_SECONDS");
    }

    void serviceAddress()
    {
        // A realm with a space shows the encoding: ':' becomes %3A, '/' becomes %2F and the space
        // becomes %20.
        auto client = WACloudAccessControlClient::accessControlClientForNamespace("ysj", "http://app/a b");
        QCOMPARE(client->serviceURL().toString(QUrl::FullyEncoded),
                 QString("https://ysj.accesscontrol.chinacloudapi.cn/v2/metadata/IdentityProviders.js"
                         "?protocol=javascriptnotify&realm=http%3A%2F%2Fapp%2Fa%20b&version=1.0"));
    }

    void providerList()
    {
        FixtureServer server;
        // The reply is chosen from the target: "single" gives one provider, "down" gives a 503,
        // and anything else gets the fixture file.
        server.reply = [](const FixtureServer::Request &r) {
            if (r.target.contains("single"))
                return FixtureServer::Reply{200, "application/x-javascript",
                                            "[{\"Name\":\"Google\",\"LoginUrl\":\"https://g/\",\"EmailAddressSuffixes\":[]}]"};
            if (r.target.contains("down"))
                return FixtureServer::Reply{503, "text/plain", "busy"};
            return FixtureServer::Reply{200, "application/x-javascript", fixture("identity-providers.js")};
        };
        auto [list, error] = providers(QUrl(server.url("/list")));
        QVERIFY(!error);
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0]->name(), QString("Google"));
        QCOMPARE(list[0]->imageUrl(), QString("https://g/img.png"));
        QCOMPARE(list[1]->name(), QString::fromUtf8("Windows Live™ ID"));
        QCOMPARE(list[1]->loginUrl(), QString("https://login.live.com/login.srf?wa=wsignin1.0&pcexp=false"));
        // The suffix pattern's groups hold its last element, with and without quotes.
        QCOMPARE(list[1]->emailSuffixes(), QStringList({"\"hotmail.com\"", "hotmail.com"}));
        QCOMPARE(list[2]->name(), QString("Yahoo!"));
        QVERIFY(list[2]->emailSuffixes().isEmpty());
        QVERIFY(!list[2]->pairs().contains("LogoutUrl")); // empty values are no pairs

        auto [one, oneError] = providers(QUrl(server.url("/single")));
        QVERIFY(!oneError);
        QCOMPARE(one.size(), 1);
        QCOMPARE(one[0]->loginUrl(), QString("https://g/"));

        auto [none, failure] = providers(QUrl(server.url("/down")));
        // A non-success status comes back as an error carrying that status as its code, together
        // with an empty list.
        QCOMPARE(failure.code(), 503);
        QVERIFY(none.isEmpty());
    }

    void windowsLiveWithoutQuery()
    {
        // Parsed directly, with no server: a login URL without a query gets "?pcexp=false" added.
        const auto list = WACloudAccessControlClient::parseIdentityProviders(
            QString::fromUtf8("[{\"Name\":\"Windows Live\u2122 ID\",\"LoginUrl\":\"https://login.live.com/x\"}]"));
        QCOMPARE(list[0]->loginUrl(), QString("https://login.live.com/x?pcexp=false"));
    }

    void tokenFromNotification()
    {
        // The claims are form-encoded: claims() decodes "%2f" and turns '+' into a space, while
        // securityToken returns the text unchanged.
        const QByteArray claims = "Issuer=https%3a%2f%2fysj.accesscontrol%2f&name=Zhang+San&Audience=http%3a%2f%2fapp%2f";
        // The JSON is percent-encoded into the token parameter, the form in which the service's
        // page hands it over.
        const QString address = "acs://settoken?token=" + URLEncode::URLEncode(notification(escapedToken(claims)));
        const std::optional<QVariantMap> pairs = WACloudAccessControlClient::parsePairs(address);
        QVERIFY(pairs);
        QCOMPARE(pairs->value("expires").toInt(), 1456812309);

        auto realm = std::make_shared<WACloudAccessControlHomeRealm>(QMap<QString, QString>{{"Name", "Google"}},
                                                                     QStringList());
        auto token = std::make_shared<WACloudAccessToken>(*pairs, realm);
        QCOMPARE(token->expires(), 1456812309);
        QCOMPARE(token->created(), 1456808709);
        QCOMPARE(token->expireDate().toSecsSinceEpoch(), 1456812309);
        QCOMPARE(token->appliesTo(), QString("http://app/"));
        QCOMPARE(token->identityProvider(), QString("Google"));
        QCOMPARE(token->securityToken(), QString::fromLatin1(claims));
        QCOMPARE(token->claims().value("name"), QString("Zhang San"));
        QCOMPARE(token->claims().value("Issuer"), QString("https://ysj.accesscontrol/"));
        // The description leaves out the raw security token.
        QVERIFY(!token->description().contains(token->securityToken()));

        auto request = WACloudURLRequest::requestWithURL(QUrl("http://127.0.0.1/x"));
        token->signRequest(request);
        // signRequest sets Authorization to "OAuth " followed by the security token.
        QCOMPARE(request->valueForHTTPHeaderField("Authorization"), "OAuth " + claims);

        QVERIFY(!WACloudAccessControlClient::sharedToken());
        QVERIFY(WACloudAccessControlClient::loginFinished(token));
        QCOMPARE(WACloudAccessControlClient::sharedToken(), token);
        // A null token returns false and keeps the stored one.
        QVERIFY(!WACloudAccessControlClient::loginFinished(nullptr)); // closed picker: no change
        QCOMPARE(WACloudAccessControlClient::sharedToken(), token);
        WACloudAccessControlClient::logOut();
        QVERIFY(!WACloudAccessControlClient::sharedToken());
    }

    void tokenEdgeCases()
    {
        // A token parameter without '=' yields no pairs at all.
        QVERIFY(!WACloudAccessControlClient::parsePairs("acs://settoken?token"));
        // A security token that is not XML keeps only the plain fields.
        const auto pairs = WACloudAccessControlClient::parsePairs(
            "acs://settoken?token=" + URLEncode::URLEncode(notification("not xml")));
        QVERIFY(pairs);
        // A null realm is accepted here, and only the plain fields are read.
        WACloudAccessToken token(*pairs, nullptr);
        QCOMPARE(token.tokenType(), QString("urn:oasis:names:tc:SAML:2.0"));
        QCOMPARE(token.expires(), 1456812309);
        QVERIFY(token.securityToken().isEmpty());
        QVERIFY(token.claims().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCloudAcs)
#include "tst_cloudacs.moc"
