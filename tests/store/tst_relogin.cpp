/*
 * Tests the launch re-login against a local development service. Each test stores an account, runs
 * AppDelegate::userAuthorize on a separate thread, then inspects the authorisation, the stored
 * user, the push kit's alias and tags, and the requests the service recorded. A stored token whose
 * expiry lies ahead is reused with no requests; otherwise a password account asks for a token with
 * its stored password, fetches the profile and reports the client, while a social account logs in
 * through the QQ authorisation the kit holds. init gives every test a fresh home and clears the
 * user manager, push kit, social answers, authorisation and service state.
 */
#include "AppConfig.h"
#include "AppDelegate.h"
#include "DevService.h"
#include "Person.h"
#include "PushKit.h"
#include "SocialLoginKit.h"
#include "TestSupport.h"
#include "VRDHelper.h"
#include "VRDUserManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <thread>

namespace {

QJsonObject jsonOf(const QByteArray &data)
{
    // Data that does not parse gives an empty object, so the comparisons fail rather than crash.
    return QJsonDocument::fromJson(data).object();
}

// The re-login runs on its own thread at launch; so it does here.
void reLoginOnWorker()
{
    // join waits for the worker, so every effect of the re-login has happened when this returns.
    std::thread([] { AppDelegate::shared().userAuthorize(); }).join();
}

// Builds an account logged in a day ago whose expiry lies expiresInSecs from now, so -60 means it
// expired a minute ago. The tokens embed the id, which lets tests tell stored tokens from newly
// granted ones.
VRDUserInfo storedAccount(const QString &id, const QString &name, const QString &password, qint64 expiresInSecs)
{
    VRDUserInfo u;
    u.userId = id;
    u.username = name;
    u.passwd = password;
    u.accessToken = "stored-token-" + id;
    u.refreshToken = "stored-refresh-" + id;
    u.loginDate = QDateTime::currentDateTimeUtc().addDays(-1);
    u.expireDate = QDateTime::currentDateTimeUtc().addSecs(expiresInSecs);
    return u;
}

void store(const VRDUserInfo &user)
{
    VRDUserManager &users = VRDUserManager::sharedManager();
    // If either call fails, QVERIFY records it and returns from this helper only.
    QVERIFY(users.setCurrentUser(user));
    QVERIFY(users.loginUser(user.userId));
}

SocialUser qqUser()
{
    SocialUser u;
    u.uid = "qq-open-1";
    u.nickname = "企鹅";
    // socialAccount checks that this gender 1 reaches the service as 女.
    u.gender = 1;
    u.icon = "http://q/small.png";
    // The login sends this large figure URL as the avatar, not icon.
    u.rawData = QJsonObject{{"figureurl_qq_2", "http://q/large.png"}};
    return u;
}

} // namespace

class TestReLogin : public QObject
{
    Q_OBJECT

    DevService service;
    // Held by pointer so init can make a fresh home and cleanup can drop it before the next test.
    std::unique_ptr<TestHome> home;
    QString demoId;

private slots:
    void initTestCase()
    {
        // The service runs once for all tests; the demo account's id is read from it because the
        // tests store accounts under that id.
        QVERIFY(service.start());
        TestSupport::useService(service);
        demoId = service.accountValue(DevService::demoAccount, "id").toString();
        QVERIFY(!demoId.isEmpty());
    }

    void init()
    {
        home = std::make_unique<TestHome>();
        VRDUserManager::resetShared();
        PushKit::shared().reset();
        SocialLoginKit::shared().clearAnswers();
        // Clearing the authorisation and the service's recorded requests means isLoggedIn and
        // requests() reflect only the current test.
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        service.clearRequests();
        service.clearSwitches();
    }

    void cleanup()
    {
        VRDUserManager::resetShared();
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        // The home goes last, after the shared state has been reset.
        home.reset();
    }

    void nothingStored()
    {
        reLoginOnWorker();
        QVERIFY(!AppDelegate::shared().isLoggedIn());
        // With no account stored, no request reaches the service.
        QVERIFY(service.requests().isEmpty());
    }

    void freshTokenReused()
    {
        store(storedAccount(demoId, DevService::demoAccount, DevService::demoPassword, 60));
        reLoginOnWorker();
        const auto info = AppDelegate::shared().authorizeInfo();
        QVERIFY(info);
        QCOMPARE(info->access_token, "stored-token-" + demoId);
        QCOMPARE(info->refresh_token, "stored-refresh-" + demoId);
        // The token had 60 seconds left when it was stored; expires_in is what remains at
        // re-login, so a little over 50 is accepted for the time elapsed.
        QVERIFY2(info->expires_in > 50 && info->expires_in <= 60, qPrintable(QString::number(info->expires_in)));
        QVERIFY(service.requests().isEmpty());
        // Reusing the token leaves the push alias unset.
        QVERIFY(PushKit::shared().alias().isEmpty());
    }

    void passwordLogin_data()
    {
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<bool>("emptyStoredToken");
        // Expired a minute ago, so the stored token cannot be reused.
        QTest::newRow("expired token") << qint64(-60) << false;
        // A stored token that is empty is never reused, whatever its date.
        QTest::newRow("fresh date, empty token") << qint64(600) << true;
    }

    void passwordLogin()
    {
        QFETCH(qint64, expiresIn);
        QFETCH(bool, emptyStoredToken);
        VRDUserInfo stored = storedAccount(demoId, DevService::demoAccount, DevService::demoPassword, expiresIn);
        if (emptyStoredToken)
            stored.accessToken = QString("");
        store(stored);
        reLoginOnWorker();

        const auto grant = service.lastRequest("oauth/token");
        // The grant is form-encoded with the stored name and password.
        QCOMPARE(grant.body, QByteArray("username=demo&password=demo123&grant_type=password"));
        const auto info = AppDelegate::shared().authorizeInfo();
        QVERIFY(info && !info->access_token.isEmpty());
        QVERIFY(info->access_token != stored.accessToken);
        // The profile request carries the new token, not the stored one.
        QCOMPARE(service.lastRequest("api/person/get").header("Authorization"), "Bearer " + info->access_token.toUtf8());

        // The stored account now holds the new tokens and expiry; it stays current.
        const auto user = VRDUserManager::sharedManager().currentUser();
        QVERIFY(user);
        QCOMPARE(user->userId, demoId);
        QCOMPARE(user->accessToken, info->access_token);
        QCOMPARE(user->refreshToken, info->refresh_token);
        QCOMPARE(user->passwd, QString(DevService::demoPassword));
        const qint64 left = QDateTime::currentDateTimeUtc().secsTo(user->expireDate);
        // The new expiry lies about two hours ahead: between 7100 and 7199 seconds are left,
        // counted from the grant.
        QVERIFY2(left > 7100 && left <= 7199, qPrintable(QString::number(left)));

        const QString phone = service.accountValue(DevService::demoAccount, "phone").toString();
        // After a password login the alias is the person id, and the tags hold the build version
        // and the phone.
        QCOMPARE(PushKit::shared().alias(), demoId);
        QVERIFY(PushKit::shared().tags().contains(VRDHelper::buildVersion()));
        QVERIFY(PushKit::shared().tags().contains(phone));

        const QJsonObject report = jsonOf(service.lastRequest("api/person/saveClient").body);
        QCOMPARE(report.value("activeType").toInt(), 3);
        // remark is itself JSON held in a string, so it is parsed a second time.
        QCOMPARE(jsonOf(report.value("remark").toString().toUtf8()),
                 QJsonObject({{"username", "demo"}, {"userid", demoId}, {"phone", phone}}));
    }

    void clientReportPhone_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("sent");
        QTest::newRow("11 digits") << "13812345678" << true;
        QTest::newRow("7 characters") << "1234567" << true;
        // The phone is sent only from seven characters up: 1234567 is sent, 123456 is not.
        QTest::newRow("6 characters") << "123456" << false;
        QTest::newRow("empty") << "" << false;
    }

    void clientReportPhone()
    {
        QFETCH(QString, phone);
        QFETCH(bool, sent);
        Person person;
        person.setUserName("demo");
        person.setPersonId("7");
        person.setPhone(phone);
        // Called directly, with no re-login before it.
        AppDelegate::shared().submitClientInfo(person);
        const QJsonObject remark = jsonOf(jsonOf(service.lastRequest("api/person/saveClient").body)
                                              .value("remark").toString().toUtf8());
        QCOMPARE(remark.value("userid").toString(), QString("7"));
        QCOMPARE(remark.contains("phone"), sent);
        if (sent)
            QCOMPARE(remark.value("phone").toString(), phone);

        // Nobody to report: nothing is sent.
        service.clearRequests();
        // A default Person sends nothing.
        AppDelegate::shared().submitClientInfo(Person());
        QVERIFY(service.requests().isEmpty());
    }

    void passwordRefused_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("tokenStatus");
        QTest::addColumn<int>("requests");
        QTest::newRow("wrong password") << "wrong" << 0 << 1;
        QTest::newRow("service error") << DevService::demoPassword << 500 << 1;
        // An empty password skips the grant, so no request reaches the service; the other two rows
        // each make exactly one.
        QTest::newRow("empty password: not even asked") << "" << 0 << 0;
    }

    void passwordRefused()
    {
        QFETCH(QString, password);
        QFETCH(int, tokenStatus);
        QFETCH(int, requests);
        if (tokenStatus)
            service.setSwitch("oauth/token", {tokenStatus, true, false, 0, {}});
        store(storedAccount(demoId, DevService::demoAccount, password, -60));
        reLoginOnWorker();
        QVERIFY(!AppDelegate::shared().isLoggedIn());
        QCOMPARE(service.requests().size(), requests);
        // After a refusal the stored token stays as it was.
        QCOMPARE(VRDUserManager::sharedManager().currentUser()->accessToken, "stored-token-" + demoId);
        QVERIFY(PushKit::shared().alias().isEmpty());
    }

    void profileRefused()
    {
        // Logged in with the new token, but the stored account stays as it was.
        service.setSwitch("api/person/get", {500, false, false, 0, {}});
        store(storedAccount(demoId, DevService::demoAccount, DevService::demoPassword, -60));
        reLoginOnWorker();
        // Logged in even though the profile fetch failed.
        QVERIFY(AppDelegate::shared().isLoggedIn());
        QCOMPARE(VRDUserManager::sharedManager().currentUser()->accessToken, "stored-token-" + demoId);
        // Without a profile no client report goes out: the recorded saveClient request has no
        // method.
        QVERIFY(service.lastRequest("api/person/saveClient").method.isEmpty());
    }

    void socialAccount()
    {
        SocialLoginKit &kit = SocialLoginKit::shared();
        // QQ is authorised before the re-login, so the social path has a platform and a user to
        // send.
        kit.enqueueAnswer({SocialLoginKit::Success, qqUser(), QString()});
        kit.authorize(SocialLoginKit::QQ, [](SocialLoginKit::State, const SocialUser &, const QString &) {});
        // Stored under id 900; after the login the current user carries the id the service gives
        // instead.
        VRDUserInfo stored = storedAccount("900", "qq-user", QString(""), -60);
        stored.thirdPartyLogin = true;
        stored.thirdPartyType = 0;
        store(stored);
        reLoginOnWorker();

        const QJsonObject sent = jsonOf(service.lastRequest("api/account/login_by_thirdParty_account").body);
        // gender 1 goes out as 女, and the avatar is the large figure URL from rawData.
        QCOMPARE(sent, QJsonObject({{"type", 0}, {"openId", "qq-open-1"}, {"nickname", "企鹅"},
                                    {"avatar", "http://q/large.png"}, {"gender", "女"}}));
        QVERIFY(AppDelegate::shared().isLoggedIn());
        // The service keys the social account as tp0_ followed by the openId.
        const QString personId = service.accountValue("tp0_qq-open-1", "id").toString();
        QVERIFY(!personId.isEmpty());

        // The account the service knows becomes the only current one.
        const auto user = VRDUserManager::sharedManager().currentUser();
        QVERIFY(user);
        QCOMPARE(user->userId, personId);
        QVERIFY(user->thirdPartyLogin);
        QCOMPARE(user->thirdPartyType, qint64(0));
        QCOMPARE(user->passwd, QString(""));
        // The stored user takes the newly granted access token.
        QCOMPARE(user->accessToken, AppDelegate::shared().authorizeInfo()->access_token);
        QCOMPARE(PushKit::shared().alias(), personId);
        QCOMPARE(jsonOf(jsonOf(service.lastRequest("api/person/saveClient").body).value("remark").toString().toUtf8())
                     .value("userid").toString(),
                 personId);
    }

    void socialNotAuthorised_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<qint64>("storedType");
        QTest::newRow("cancelled") << int(SocialLoginKit::Cancel) << qint64(0);
        QTest::newRow("failed") << int(SocialLoginKit::Fail) << qint64(0);
        QTest::newRow("other platform authorised") << int(SocialLoginKit::Success) << qint64(1);
        // A non-success answer, a stored type other than the authorised QQ, or an unknown type
        // each stop the re-login.
        QTest::newRow("unknown platform") << int(SocialLoginKit::Success) << qint64(5);
    }

    void socialNotAuthorised()
    {
        QFETCH(int, answer);
        QFETCH(qint64, storedType);
        SocialLoginKit &kit = SocialLoginKit::shared();
        kit.enqueueAnswer({SocialLoginKit::State(answer), qqUser(), QString()});
        kit.authorize(SocialLoginKit::QQ, [](SocialLoginKit::State, const SocialUser &, const QString &) {});
        VRDUserInfo stored = storedAccount("900", "qq-user", QString(""), -60);
        stored.thirdPartyLogin = true;
        stored.thirdPartyType = storedType;
        store(stored);
        reLoginOnWorker();
        QVERIFY(!AppDelegate::shared().isLoggedIn());
        // No request at all: the re-login ends before it contacts the service.
        QVERIFY(service.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReLogin)
#include "tst_relogin.moc"
