/*
 * Drives the login screen end to end against a local development service: each test pushes a fresh
 * login controller onto a phone-sized navigation stack, types or clicks as a user would, then
 * checks the progress HUD, the requests the service recorded, the stored user row, push alias and
 * tags, analytics log lines, and the delegate and notification callbacks. init rebuilds the shared
 * user manager, push, social and service state and a new window before every test, and cleanup
 * logs out and tears them down. initTestCase must run first: it starts the service, points the app
 * at it and counts every "VRDUserDidLogin" notification in posted, which init zeroes.
 */
#include "AlertView.h"
#include "AnalyticsKit.h"
#include "AppConfig.h"
#include "AppDelegate.h"
#include "DatabaseQueue.h"
#include "DevService.h"
#include "KeyWindow.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PasswordResetController.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "PushKit.h"
#include "SocialLoginDialog.h"
#include "SocialLoginKit.h"
#include "Storyboard.h"
#include "TestSupport.h"
#include "Toast.h"
#include "UiTestSupport.h"
#include "UserLoginViewController.h"
#include "VRDWebViewController.h"
#include "VRDHelper.h"
#include "VRDUserLoginDelegate.h"
#include "VRDUserManager.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

// Web views want shared GL contexts, set before the application exists.
const bool sharedContexts = [] {
    // Runs during static initialisation, ahead of main where QTEST_MAIN builds the application;
    // the returned bool only gives the initializer a value to store.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Each login callback is recorded as milliseconds on clock, which init starts, so a test can
// measure how long after the success HUD the call came; cancellations are only counted.
class Delegate : public VRDUserLoginDelegate
{
public:
    void vrdUserDidLogin(UserLoginViewController *) override { didLogin << clock.elapsed(); }
    void vrdUserCancelLogin(UserLoginViewController *) override { ++cancelled; }
    QElapsedTimer clock;
    QList<qint64> didLogin;
    int cancelled = 0;
};

// A phone-sized key window with a navigation stack whose root is a plain screen.
struct Window
{
    // The navigation controller fills the window with no margins, and the window is made key,
    // shown and activated so keyboard tests can wait for it to become active and take focus.
    Window()
    {
        window.resize(375, 667);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // root is kept so tests can tell when the login screen has been popped and the stack is
        // back at its base.
        nav = new NavigationController(root = new ViewController);
        layout->addWidget(nav);
        KeyWindow::set(&window);
        window.show();
        window.activateWindow();
    }
    // Builds the screen from the "User" storyboard and pushes it without animation, so it is the
    // top controller as soon as this returns; a null delegate is allowed and makes the screen
    // close itself after a login.
    UserLoginViewController *pushLogin(VRDUserLoginDelegate *delegate)
    {
        auto *login = qobject_cast<UserLoginViewController *>(
            Storyboard::instantiate("User", "UserLoginViewController"));
        login->setDelegate(delegate);
        nav->pushViewController(login, false);
        return login;
    }
    QWidget window;
    NavigationController *nav;
    ViewController *root;
};

// Reads the analytics log as one JSON object per newline-separated line and keeps, in order, the
// attributes of "login" events; an unopenable log gives an empty list, and a line that does not
// parse, such as the empty one after a final newline, gives an empty object whose event is not
// "login", so it is skipped.
QList<QVariantMap> loginEvents()
{
    QList<QVariantMap> events;
    QFile file(AnalyticsKit::shared().logPath());
    if (!file.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("event").toString() == "login")
            events << o.value("attributes").toObject().toVariantMap();
    }
    return events;
}

// The map loginEvents yields for one login: which names the channel, "harvestline" for the
// password form or the social platform such as "qq", and status the outcome.
QVariantMap loginEvent(const QString &which, const QString &status)
{
    return {{"which", which}, {"status", status}};
}

// Gives the status text only when a HUD is shown and is of the asked kind, otherwise a null
// string, so QTRY_COMPARE on a message waits for both the right kind and the right text.
QString hudText(ProgressHUD::Kind kind)
{
    ProgressHUD *hud = ProgressHUD::current();
    return hud && hud->kind() == kind ? hud->status() : QString();
}

// Reads the t_user row straight from the user manager's database file with a bound user id; with
// no matching row value(0) returns an empty map, which tests use to prove nothing was stored.
QVariantMap storedRow(const QString &userId)
{
    DatabaseQueue queue(VRDUserManager::sharedManager().dbPath());
    QList<QVariantMap> rows;
    queue.inDatabase([&](Database &db) {
        rows = db.executeQuery("SELECT * FROM t_user WHERE user_id=?", {userId});
    });
    return rows.value(0);
}

QJsonObject jsonOf(const QByteArray &data)
{
    return QJsonDocument::fromJson(data).object();
}

// Builds a scripted social-login answer; the nickname is "nick-" plus the uid, so uid "uidqq"
// gives "nick-uidqq", and gender is fixed at 1, which socialLogin expects in the service request
// as its gender string.
SocialLoginKit::Answer answer(SocialLoginKit::State state, const QString &uid, const QString &icon = {},
                              const QJsonObject &raw = {})
{
    SocialLoginKit::Answer a;
    a.state = state;
    a.user.uid = uid;
    a.user.nickname = "nick-" + uid;
    a.user.gender = 1;
    a.user.icon = icon;
    a.user.rawData = raw;
    return a;
}

} // namespace

class TestLoginScreen : public QObject
{
    Q_OBJECT

    DevService service;
    // Created fresh in init and destroyed last in cleanup, after the logout.
    std::unique_ptr<TestHome> home;
    std::unique_ptr<Window> win;
    Delegate delegate;
    // Number of "VRDUserDidLogin" notifications since init.
    int posted = 0;

    // Text is set directly rather than typed, so it reaches the fields unfiltered and exactly as
    // given, including surrounding blanks.
    void typeAndLogin(UserLoginViewController *login, const QString &user, const QString &password)
    {
        login->usernameField()->setText(user);
        login->passwdField()->setText(password);
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);
    }
    bool loggedIn() const { return AppDelegate::shared().isLoggedIn(); }

private slots:
    // The observer is added once for the whole run; only posted is reset per test.
    void initTestCase()
    {
        QVERIFY(service.start());
        TestSupport::useService(service);
        registerLoginScreens();
        NotificationCenter::defaultCenter().addObserver(this, "VRDUserDidLogin", [this](const Notification &) {
            ++posted;
        });
    }

    void init()
    {
        // Reset order: the user manager and authorisation go before the window is built, so the
        // new login screen sees no earlier user, for instance an empty user name field.
        home = std::make_unique<TestHome>();
        VRDUserManager::resetShared();
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        PushKit::shared().reset();
        SocialLoginKit::shared().clearAnswers();
        service.clearRequests();
        service.clearSwitches();
        posted = 0;
        // Assigning a default Delegate also leaves its clock unstarted, so it is started again
        // right after.
        delegate = Delegate();
        delegate.clock.start();
        win = std::make_unique<Window>();
    }

    // The current user is logged out on this test's manager before resetShared drops it, so the
    // next init starts logged out.
    void cleanup()
    {
        ProgressHUD::hide();
        win.reset();
        VRDUserManager::sharedManager().logoutCurrentUser();
        VRDUserManager::resetShared();
        home.reset();
    }

    void passwordLogin()
    {
        QVERIFY(service.addAccount("alice", "s3cret pass", "13800138000"));
        UserLoginViewController *login = win->pushLogin(&delegate);
        // The name carries blanks and a newline; the checks below expect it trimmed to "alice"
        // both on screen and in the token request.
        typeAndLogin(login, "  alice \n", "s3cret pass");
        // A second press finds the button off until the reply is handled.
        QVERIFY(!login->loginBtn()->isEnabled());
        // This press lands on a disabled button; the count of exactly one oauth/token request
        // below proves it sent nothing.
        QTest::mouseClick(login->loginBtn(), Qt::LeftButton);

        QTRY_COMPARE(hudText(ProgressHUD::Success), QString("登录成功"));
        // Taken when the success HUD appears; the delegate call must come at least 800 ms after
        // this.
        const qint64 succeededAt = delegate.clock.elapsed();
        QCOMPARE(login->username(), QString("alice"));
        QVERIFY(login->loginBtn()->isEnabled());
        int tokenRequests = 0;
        for (const auto &r : service.requests())
            tokenRequests += r.path == "oauth/token";
        QCOMPARE(tokenRequests, 1);
        QCOMPARE(QUrlQuery(QString::fromUtf8(service.lastRequest("oauth/token").body)).queryItemValue("username"),
                 QString("alice"));

        QVERIFY(loggedIn());
        // The service's numeric account id as a decimal string is the user id, the database key
        // and the push alias.
        const QString personId = QString::number(service.accountValue("alice", "id").toLongLong());
        const auto user = VRDUserManager::sharedManager().currentUser();
        QVERIFY(user);
        QCOMPARE(user->userId, personId);
        QCOMPARE(user->username, QString("alice"));
        QCOMPARE(user->passwd, QString("s3cret pass"));
        QCOMPARE(user->accessToken, AppDelegate::shared().authorizeInfo()->access_token);
        QVERIFY(user->rememberingInfo && user->userAutoLogin && !user->thirdPartyLogin);
        // expireDate minus loginDate must equal the token's expires_in, allowing one second for
        // rounding.
        QVERIFY(qAbs(user->loginDate.secsTo(user->expireDate) - AppDelegate::shared().authorizeInfo()->expires_in) <= 1);
        // The password rests enciphered in the table.
        const QString storedPasswd = storedRow(personId).value("passwd").toString();
        QVERIFY(!storedPasswd.isEmpty() && !storedPasswd.contains("s3cret"));
        // decryptData gives an optional; value_or makes a failed decryption fail the comparison.
        QCOMPARE(VRDUserManager::sharedManager().decryptData(storedPasswd).value_or(QString()), QString("s3cret pass"));

        QCOMPARE(PushKit::shared().alias(), personId);
        QVERIFY(PushKit::shared().tags().contains(VRDHelper::buildVersion()));
        QVERIFY(PushKit::shared().tags().contains("13800138000"));
        QCOMPARE(loginEvents(), QList<QVariantMap>{loginEvent("harvestline", "success")});
        // The client report is sent after the HUD, so this waits until the service has recorded
        // such a request, seen by a non-empty method.
        QTRY_VERIFY(!service.lastRequest("api/person/saveClient").method.isEmpty());
        const QJsonObject report = jsonOf(service.lastRequest("api/person/saveClient").body);
        QCOMPARE(report.value("activeType").toInt(), 3);
        // remark is a JSON document carried as a string inside the report, so it is parsed a
        // second time.
        QCOMPARE(jsonOf(report.value("remark").toString().toUtf8()),
                 (QJsonObject{{"username", "alice"}, {"userid", personId}, {"phone", "13800138000"}}));

        // One second later: the notification, then the delegate; the screen stays for it.
        QCOMPARE(posted, 0);
        QTRY_COMPARE(delegate.didLogin.size(), 1);
        QCOMPARE(posted, 1);
        // With succeededAt taken at the HUD, a gap of at least 800 ms shows the delegate waited
        // roughly the one second.
        QVERIFY(delegate.didLogin.first() - succeededAt >= 800);
        QCOMPARE(win->nav->topViewController(), login);
    }

    // The profile after the token is fetched off the main thread: the window answers meanwhile,
    // and the login button stays off until the profile is in.
    void profileFetchLeavesWindowFree()
    {
        QVERIFY(service.addAccount("dora", "pass word", "13800138002"));
        DevService::Switch slow;
        slow.delayMs = 3000;
        service.setSwitch("api/person/get", slow);
        UserLoginViewController *login = win->pushLogin(&delegate);
        typeAndLogin(login, "dora", "pass word");
        // The profile request has arrived but its reply is held for 3000 ms: the token is in
        // (logged in) while no current user exists and the button stays off.
        QTRY_COMPARE(service.requestCount("api/person/get"), 1);
        QVERIFY(loggedIn());
        QVERIFY(!VRDUserManager::sharedManager().currentUser());
        QVERIFY(!login->loginBtn()->isEnabled());
        // The longer timeout covers the three-second delay of the profile reply.
        QTRY_COMPARE_WITH_TIMEOUT(hudText(ProgressHUD::Success), QString("登录成功"), 10000);
        QVERIFY(VRDUserManager::sharedManager().currentUser());
        QVERIFY(login->loginBtn()->isEnabled());
        QTRY_COMPARE(posted, 1);
    }

    // The worker goes back between the success message and the announcement: the account is
    // logged in, so the announcement still comes (the screen's own delegate call does not).
    void loginAnnouncedAfterLeaving()
    {
        QVERIFY(service.addAccount("carol", "pass word", "13800138001"));
        UserLoginViewController *login = win->pushLogin(&delegate);
        typeAndLogin(login, "carol", "pass word");
        QTRY_COMPARE(hudText(ProgressHUD::Success), QString("登录成功"));
        // Popping and flushing deferred deletes destroys the login controller before the delayed
        // announcement is due.
        win->nav->popViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(loggedIn());
        QTRY_COMPARE(posted, 1);
        QVERIFY(delegate.didLogin.isEmpty());
    }

    void refusedLogin_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("status");
        // setUp picks the service condition for a row: locked account, maintenance, a different
        // client secret, a 502 page or a non-JSON reply; shown is the expected error HUD text and
        // status the analytics outcome.
        QTest::newRow("wrong password") << "nope" << "" << "用户名或密码不正确" << "validateFailure";
        // A password of blanks is sent as typed.
        QTest::newRow("blank password") << "   " << "" << "用户名或密码不正确" << "validateFailure";
        QTest::newRow("locked account") << "s3cret" << "locked" << "用户名或密码不正确" << "accessDeny";
        QTest::newRow("maintenance") << "s3cret" << "maintenance" << "服务器正在维护，请稍后再试" << "serverErr";
        QTest::newRow("other OAuth error") << "s3cret" << "client" << "Bad client credentials" << "other";
        // A page or a proxy's words are no message of the service's.
        QTest::newRow("502 page") << "s3cret" << "502" << "服务器的回复无法识别" << "other";
        QTest::newRow("not JSON") << "s3cret" << "text" << "服务器的回复无法识别" << "other";
    }
    void refusedLogin()
    {
        QFETCH(QString, password);
        QFETCH(QString, setUp);
        QFETCH(QString, shown);
        QFETCH(QString, status);
        service.addAccount("bob", "s3cret");
        service.setAccountLocked("bob", setUp == "locked");
        service.setMaintenance(setUp == "maintenance");
        // Only the "client" row gives the service a client secret the app does not use.
        service.setClientSecret(setUp == "client" ? "another-secret" : "");
        if (setUp == "502")
            service.setSwitch("oauth/token", {502, true, false, 0, {}});
        if (setUp == "text")
            service.setSwitch("oauth/token", {0, false, true, 0, {}});

        UserLoginViewController *login = win->pushLogin(&delegate);
        typeAndLogin(login, "bob", password);
        QTRY_COMPARE(hudText(ProgressHUD::Error), shown);
        // The fully decoded password in the token body must match what was typed, so the
        // blank-password row proves blanks are not trimmed.
        QCOMPARE(QUrlQuery(QString::fromUtf8(service.lastRequest("oauth/token").body))
                     .queryItemValue("password", QUrl::FullyDecoded),
                 password);
        QVERIFY(login->loginBtn()->isEnabled());
        QVERIFY(!loggedIn());
        // A refused token never leads to a profile request.
        QVERIFY(service.lastRequest("api/person/get").method.isEmpty());
        QVERIFY(!VRDUserManager::sharedManager().currentUser());
        QCOMPARE(loginEvents(), QList<QVariantMap>{loginEvent("harvestline", status)});
        // Waits past the one-second delay seen after a success, so a late notification or delegate
        // call would be caught.
        QTest::qWait(1200);
        QCOMPARE(posted, 0);
        QVERIFY(delegate.didLogin.isEmpty());
        // init clears switches but not these account and service settings, so they are put back
        // here for the next row.
        service.setAccountLocked("bob", false);
        service.setMaintenance(false);
        service.setClientSecret("");
    }

    void missingFieldsAreRefusedHere_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no user") << "" << "x" << "请输入用户名";
        // A user name of only blanks and a tab is refused like an empty one.
        QTest::newRow("blank user") << " \t " << "x" << "请输入用户名";
        QTest::newRow("no password") << "demo" << "" << "请输入密码";
    }
    // Refusal happens on the screen itself: a toast with the expected text, no HUD, the button
    // still on, and 100 ms later still no token request.
    void missingFieldsAreRefusedHere()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        UserLoginViewController *login = win->pushLogin(&delegate);
        typeAndLogin(login, user, password);
        QTRY_VERIFY(!Toast::visibleToasts().isEmpty());
        QCOMPARE(Toast::visibleToasts().constLast()->text(), toast);
        QVERIFY(login->loginBtn()->isEnabled());
        QVERIFY(!ProgressHUD::current());
        QTest::qWait(100);
        QVERIFY(service.lastRequest("oauth/token").method.isEmpty());
    }

    void failedProfileKeepsTokenButStoresNothing()
    {
        // The profile request answers 500: the error HUD names the code, the token stays (logged
        // in), but no user is stored and neither callback fires.
        service.setSwitch("api/person/get", {500, false, false, 0, {}});
        UserLoginViewController *login = win->pushLogin(&delegate);
        typeAndLogin(login, DevService::demoAccount, DevService::demoPassword);
        QTRY_VERIFY(!hudText(ProgressHUD::Error).isEmpty());
        QVERIFY(hudText(ProgressHUD::Error).contains("500"));
        QVERIFY(loggedIn());
        QVERIFY(!VRDUserManager::sharedManager().currentUser());
        QTest::qWait(1200);
        QCOMPARE(posted, 0);
        QVERIFY(delegate.didLogin.isEmpty());
    }

    // The keychain cannot be read for the whole login (its file is a folder here: every read
    // fails), so the account key is not there and the new token cannot be stored: the worker
    // is told so, stays logged out, and no earlier row of the account turns current with its
    // old token. Once the keychain reads again, the same login goes through by keys.
    void loginThatCannotBeKeptIsNotClaimed_data()
    {
        QTest::addColumn<bool>("storedBefore");
        QTest::newRow("first login") << false;
        QTest::newRow("account stored before") << true;
    }
    void loginThatCannotBeKeptIsNotClaimed()
    {
        QFETCH(bool, storedBefore);
        // Each row uses its own account name and the same phone number.
        const QString name = storedBefore ? "erin" : "frank";
        QVERIFY(service.addAccount(name, "pass word", "13800138003"));
        const QString personId = QString::number(service.accountValue(name, "id").toLongLong());
        const QString keychain = Paths::preferences() + "/keychain.json";
        QByteArray keys;
        QVariantMap before;
        if (storedBefore) {
            // The earlier login runs normally; after logout the keychain contents and the stored
            // row are kept to restore and compare.
            typeAndLogin(win->pushLogin(&delegate), name, "pass word");
            QTRY_COMPARE(delegate.didLogin.size(), 1);
            VRDUserManager::sharedManager().logoutCurrentUser();
            ProgressHUD::hide();
            win->nav->popViewController(false);
            keys = TestSupport::readFile(keychain);
            before = storedRow(personId);
            // Dropping the manager makes the next login read the key again, now from the broken
            // keychain.
            VRDUserManager::resetShared(); // as at the next start: the key is read again
        }
        // A directory in place of the keychain file makes every read fail; the guard restores it
        // on any exit, including a failed check.
        QFile::remove(keychain);
        QVERIFY(QDir().mkpath(keychain));
        auto restore = qScopeGuard([&] {
            QDir(keychain).removeRecursively();
            if (!keys.isEmpty())
                TestSupport::writeFile(keychain, keys);
        });

        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        UserLoginViewController *login = win->pushLogin(&delegate);
        login->usernameField()->setFocus();
        // Ctrl+A selects any user name prefilled from the earlier login so typing replaces it;
        // Return then moves to the password field and Return there submits.
        QTest::keyClick(login->usernameField(), Qt::Key_A, Qt::ControlModifier); // over the last name
        QTest::keyClicks(login->usernameField(), name);
        QTest::keyClick(login->usernameField(), Qt::Key_Return);
        QTest::keyClicks(login->passwdField(), "pass word");
        QTest::keyClick(login->passwdField(), Qt::Key_Return);
        QTRY_COMPARE(hudText(ProgressHUD::Error), QString("登录信息无法保存，请重试"));
        // The earlier successful login also asked for the profile, hence two requests when
        // storedBefore.
        QCOMPARE(service.requestCount("api/person/get"), storedBefore ? 2 : 1);
        QVERIFY(!loggedIn());
        QVERIFY(!VRDUserManager::sharedManager().currentUser());
        if (storedBefore)
            QCOMPARE(storedRow(personId), before); // unmarked, its earlier token as it was
        else
            QVERIFY(storedRow(personId).isEmpty());
        QCOMPARE(loginEvents().constLast(), loginEvent("harvestline", "other"));
        QTest::qWait(1200);
        // Only the earlier successful login accounts for a notification and a delegate call.
        QCOMPARE(posted, storedBefore ? 1 : 0);
        QCOMPARE(delegate.didLogin.size(), storedBefore ? 1 : 0);
        QCOMPARE(win->nav->topViewController(), login);

        // Tried again where the worker is, once the keychain reads again.
        restore.dismiss();
        QDir(keychain).removeRecursively();
        if (!keys.isEmpty())
            TestSupport::writeFile(keychain, keys);
        QVERIFY(login->loginBtn()->isEnabled());
        // Focus returns to the password field, whose text is kept, so Return there retries the
        // same login.
        QTRY_VERIFY(login->passwdField()->hasFocus());
        QTRY_VERIFY(!ProgressHUD::current());
        QTest::keyClick(login->passwdField(), Qt::Key_Return);
        QTRY_COMPARE(hudText(ProgressHUD::Success), QString("登录成功"));
        QVERIFY(loggedIn());
        const auto user = VRDUserManager::sharedManager().currentUser();
        QVERIFY(user);
        QCOMPARE(user->userId, personId);
        QCOMPARE(user->accessToken, AppDelegate::shared().authorizeInfo()->access_token);
        // The retry adds one delegate call to any from the earlier login.
        QTRY_COMPARE(delegate.didLogin.size(), storedBefore ? 2 : 1);
    }

    void socialLogin_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QJsonObject>("raw");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("which");
        const QString icon = "http://img/icon.png";
        // Expected avatar per row: QQ uses figureurl_qq_2 when it is a full address, "http:" alone
        // falls back to the icon, WeChat ignores avatar_large and uses the icon, Sina Weibo takes
        // avatar_large.
        QTest::newRow("QQ large avatar") << int(UserLoginViewController::TagQQ)
                                         << QJsonObject{{"figureurl_qq_2", "http://img/qq2.png"}}
                                         << "http://img/qq2.png" << "qq";
        QTest::newRow("QQ short avatar") << int(UserLoginViewController::TagQQ)
                                         << QJsonObject{{"figureurl_qq_2", "http:"}} << icon << "qq";
        QTest::newRow("WeChat") << int(UserLoginViewController::TagWeChat)
                                << QJsonObject{{"avatar_large", "http://img/ignored.png"}} << icon << "weixin";
        QTest::newRow("Sina Weibo") << int(UserLoginViewController::TagSinaWeibo)
                                    << QJsonObject{{"avatar_large", "http://img/wb.png"}} << "http://img/wb.png"
                                    << "sina_weibo";
    }
    void socialLogin()
    {
        QFETCH(int, tag);
        QFETCH(QJsonObject, raw);
        QFETCH(QString, avatar);
        QFETCH(QString, which);
        // The answer is queued before the click; SocialLoginKit hands it to the next
        // authorisation.
        SocialLoginKit::shared().enqueueAnswer(answer(SocialLoginKit::Success, "uid" + which, "http://img/icon.png", raw));
        UserLoginViewController *login = win->pushLogin(&delegate);
        QVERIFY(login->viewWithTag(tag)->isVisible());
        QTest::mouseClick(login->viewWithTag(tag), Qt::LeftButton);

        QTRY_COMPARE(hudText(ProgressHUD::Success), QString("登录成功"));
        const QJsonObject sent = jsonOf(service.lastRequest("api/account/login_by_thirdParty_account").body);
        QCOMPARE(sent, (QJsonObject{{"type", 0}, {"openId", "uid" + which}, {"nickname", "nick-uid" + which},
                                    {"avatar", avatar}, {"gender", "女"}}));
        QVERIFY(loggedIn());
        const auto user = VRDUserManager::sharedManager().currentUser();
        QVERIFY(user && user->thirdPartyLogin);
        // The stored type is the button tag minus 10000; the Sina Weibo button gives 2, as
        // socialLoginAsksTheWorker checks.
        QCOMPARE(user->thirdPartyType, qint64(tag - 10000));
        // The user name is "tp0_" followed by the platform's uid, and no password is kept.
        QCOMPARE(user->username, "tp0_uid" + which);
        QCOMPARE(user->passwd, QString(""));
        QCOMPARE(user->accessToken, AppDelegate::shared().authorizeInfo()->access_token);
        QCOMPARE(PushKit::shared().alias(), user->userId);
        QCOMPARE(loginEvents(), QList<QVariantMap>{loginEvent(which, "success")});
        QTRY_COMPARE(delegate.didLogin.size(), 1);
        QCOMPARE(posted, 1);
        // A social account is not offered as the next login's user name.
        QVERIFY(VRDUserManager::sharedManager().lastLoginUserName().isNull());
    }

    void socialLoginRefused_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("asksService");
        QTest::addColumn<bool>("stillAuthorized");
        // cancelled keeps the earlier QQ authorisation and asks nothing; failed drops it; an empty
        // uid reaches the service, which refuses, and the authorisation stays.
        QTest::newRow("cancelled") << int(SocialLoginKit::Cancel) << "u1" << "" << false << true;
        QTest::newRow("failed") << int(SocialLoginKit::Fail) << "u1" << "登录失败，请重试" << false << false;
        QTest::newRow("service refuses") << int(SocialLoginKit::Success) << "" << "登录失败，请重试" << true << true;
    }
    void socialLoginRefused()
    {
        QFETCH(int, state);
        QFETCH(QString, uid);
        QFETCH(QString, shown);
        QFETCH(bool, asksService);
        QFETCH(bool, stillAuthorized);
        // An authorisation from an earlier login.
        SocialLoginKit::shared().enqueueAnswer(answer(SocialLoginKit::Success, "earlier"));
        // Consumes the first queued answer so QQ counts as already authorised before the screen is
        // used.
        SocialLoginKit::shared().authorize(SocialLoginKit::QQ, [](auto, const auto &, const auto &) {});
        QVERIFY(SocialLoginKit::shared().hasAuthorized(SocialLoginKit::QQ));
        SocialLoginKit::shared().enqueueAnswer(answer(SocialLoginKit::State(state), uid));
        UserLoginViewController *login = win->pushLogin(&delegate);
        QTest::mouseClick(login->viewWithTag(UserLoginViewController::TagQQ), Qt::LeftButton);
        if (shown.isEmpty())
            QTRY_VERIFY(!ProgressHUD::current());
        else
            QTRY_COMPARE(hudText(ProgressHUD::Error), shown);
        QCOMPARE(!service.lastRequest("api/account/login_by_thirdParty_account").method.isEmpty(), asksService);
        QVERIFY(service.lastRequest("api/person/get").method.isEmpty());
        QVERIFY(!loggedIn());
        QVERIFY(!VRDUserManager::sharedManager().currentUser());
        QCOMPARE(SocialLoginKit::shared().hasAuthorized(SocialLoginKit::QQ), stillAuthorized);
        // Only a refusal from the service is logged, as a "qq" failure.
        QCOMPARE(loginEvents(), asksService ? QList<QVariantMap>{loginEvent("qq", "fail")} : QList<QVariantMap>{});
        QCOMPARE(posted, 0);
    }

    void socialLoginAsksTheWorker()
    {
        // Answers now come from a dialog shown to the worker instead of the queue; the guard
        // clears that provider on exit.
        SocialLoginDialog::installAsProvider();
        auto restore = qScopeGuard([] { SocialLoginKit::shared().setProvider(nullptr); });
        UserLoginViewController *login = win->pushLogin(&delegate);
        QTest::mouseClick(login->viewWithTag(UserLoginViewController::TagSinaWeibo), Qt::LeftButton);
        SocialLoginDialog *dialog = nullptr;
        // The dialog appears asynchronously after the click, so it is polled for among the
        // window's children.
        QTRY_VERIFY((dialog = win->window.findChild<SocialLoginDialog *>()));
        dialog->accept();
        QTRY_COMPARE(hudText(ProgressHUD::Success), QString("登录成功"));
        QCOMPARE(VRDUserManager::sharedManager().currentUser()->thirdPartyType, qint64(2));
        QTRY_COMPARE(posted, 1);

        // Closing the dialog cancels: nothing further happens.
        VRDUserManager::sharedManager().logoutCurrentUser();
        service.clearRequests();
        ProgressHUD::hide();
        QTest::mouseClick(login->viewWithTag(UserLoginViewController::TagQQ), Qt::LeftButton);
        QTRY_VERIFY((dialog = win->window.findChild<SocialLoginDialog *>()));
        dialog->reject();
        // Short wait so a request sent after the rejection would still be recorded.
        QTest::qWait(100);
        QVERIFY(service.lastRequest("api/account/login_by_thirdParty_account").method.isEmpty());
        QVERIFY(!loggedIn());
    }

    void withoutDelegateTheScreenClosesItself()
    {
        UserLoginViewController *login = win->pushLogin(nullptr);
        typeAndLogin(login, DevService::demoAccount, DevService::demoPassword);
        QTRY_COMPARE(hudText(ProgressHUD::Success), QString("登录成功"));
        // Right after the success HUD the screen is still on top; it closes on its own a little
        // later.
        QCOMPARE(win->nav->topViewController(), login);
        QTRY_COMPARE(win->nav->topViewController(), win->root);
        QCOMPARE(posted, 1);

        // The back button closes it too, without a notification.
        login = win->pushLogin(nullptr);
        // Without a delegate the back button pops the screen and posts no notification.
        qobject_cast<QToolButton *>(login->leftBarButtonItem())->click();
        QTRY_COMPARE(win->nav->topViewController(), win->root);
        QCOMPARE(posted, 1);
    }

    void backButtonTellsTheDelegate()
    {
        UserLoginViewController *login = win->pushLogin(&delegate);
        qobject_cast<QToolButton *>(login->leftBarButtonItem())->click();
        // With a delegate, back only reports the cancel; the screen stays for the delegate to
        // close.
        QCOMPARE(delegate.cancelled, 1);
        QCOMPARE(win->nav->topViewController(), login);
        QCOMPARE(posted, 0);
    }

    void lastUserNameAndWeChatButton_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::newRow("WeChat installed") << "1";
        QTest::newRow("no WeChat") << "0";
    }
    void lastUserNameAndWeChatButton()
    {
        QFETCH(QString, installed);
        // The variable is read by AppConfig on reload; the guard unsets it and reloads so later
        // tests see the default.
        qputenv("YSJ_SOCIAL_WECHAT_INSTALLED", installed.toUtf8());
        AppConfig::instance().reload();
        auto restore = qScopeGuard([] {
            qunsetenv("YSJ_SOCIAL_WECHAT_INSTALLED");
            AppConfig::instance().reload();
        });
        UserLoginViewController *first = win->pushLogin(&delegate);
        QVERIFY(first->usernameField()->text().isEmpty());
        typeAndLogin(first, DevService::demoAccount, DevService::demoPassword);
        QTRY_COMPARE(delegate.didLogin.size(), 1);

        UserLoginViewController *login = win->pushLogin(&delegate);
        // After a password login the next screen offers that user name.
        QCOMPARE(login->usernameField()->text(), QString(DevService::demoAccount));
        QCOMPARE(login->viewWithTag(UserLoginViewController::TagWeChat)->isVisible(), installed == "1");
        QVERIFY(login->viewWithTag(UserLoginViewController::TagQQ)->isVisible());
    }

    void returnKeyMovesOnThenLogsIn()
    {
        // Key clicks need the window active so the fields can take focus.
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        UserLoginViewController *login = win->pushLogin(&delegate);
        login->usernameField()->setFocus();
        QTest::keyClicks(login->usernameField(), DevService::demoAccount);
        QTest::keyClick(login->usernameField(), Qt::Key_Return);
        QVERIFY(login->passwdField()->hasFocus());
        QTest::keyClicks(login->passwdField(), DevService::demoPassword);
        QTest::keyClick(login->passwdField(), Qt::Key_Return);
        QTRY_COMPARE(hudText(ProgressHUD::Success), QString("登录成功"));
    }

    // Emoji never reach a field, typed or picked; symbols drawn as text do.
    void emojiNeverReachesAField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("face") << QString::fromUtf8("😀") << false;
        QTest::newRow("heart as emoji") << QString::fromUtf8("❤️") << false;
        QTest::newRow("skin tone") << QString::fromUtf8("👍🏽") << false;
        QTest::newRow("flag") << QString::fromUtf8("🇨🇳") << false;
        QTest::newRow("keycap") << QString::fromUtf8("1️⃣") << false;
        QTest::newRow("star") << QString::fromUtf8("★") << true;
        QTest::newRow("check marks") << QString::fromUtf8("✓✔") << true;
        QTest::newRow("symbols") << QString::fromUtf8("♪→©") << true;
        QTest::newRow("han") << QString::fromUtf8("密码") << true;
    }

    // Each field gets "ab", then the sample both as an input-method commit and as a key event's
    // text, then "c"; an accepted sample thus appears twice, so "★" gives "ab★★c", while a refused
    // one gives just "abc".
    void emojiNeverReachesAField()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QVERIFY(QTest::qWaitForWindowActive(&win->window));
        UserLoginViewController *login = win->pushLogin(&delegate);
        for (QLineEdit *field : {login->usernameField(), login->passwdField()}) {
            field->setFocus();
            QVERIFY(field->hasFocus());
            QTest::keyClicks(field, "ab");
            QInputMethodEvent pick;
            pick.setCommitString(typed);
            QCoreApplication::sendEvent(field, &pick);
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, typed);
            QCoreApplication::sendEvent(field, &key);
            QTest::keyClicks(field, "c");
            QCOMPARE(field->text(), "ab" + (taken ? typed + typed : QString()) + "c");
        }
    }

    void resetPageDecidesByTheAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<bool>("closes");
        // Only the exact "passwd:resetSuccess" address closes the page; http and https addresses
        // load, all other schemes are refused without closing.
        QTest::newRow("reset done") << "passwd:resetSuccess" << false << true;
        QTest::newRow("other word") << "passwd:resetFailed" << false << false;
        QTest::newRow("page") << "http://127.0.0.1/mobile/zh-cn/password/forget" << true << false;
        QTest::newRow("secure page") << "https://127.0.0.1/help" << true << false;
        QTest::newRow("mail") << "mailto:a@example.com" << false << false;
        QTest::newRow("local file") << "file:///etc/hostname" << false << false;
        QTest::newRow("other app") << "weixin://dl/business" << false << false;
    }
    void resetPageDecidesByTheAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, loads);
        QFETCH(bool, closes);
        auto *reset = new PasswordResetController;
        win->nav->pushViewController(reset, false);
        QCOMPARE(reset->shouldStartLoadWithRequest(QUrl(url)), loads);
        // A closing row leaves the root or login screen on top instead of the reset page.
        QCOMPARE(win->nav->topViewController() != reset, closes);
    }

    // The login opens the page that listens for the reset; after it the worker is back at the
    // login and told so, whether the page signals on a click or from its own script (after an
    // answer, long past the click's user activation).
    void forgotPasswordPageClosesAfterAReset_data()
    {
        QTest::addColumn<bool>("byScript");
        QTest::newRow("click") << false;
        QTest::newRow("script, no click") << true;
    }
    void forgotPasswordPageClosesAfterAReset()
    {
        QFETCH(bool, byScript);
        UserLoginViewController *login = win->pushLogin(&delegate);
        login->passwdField()->setText("old password");
        // The button is looked up by object name on the login controller.
        auto *forget = login->findChild<QPushButton *>("forgetPasswdBtn");
        QVERIFY(forget);
        QTest::mouseClick(forget, Qt::LeftButton);
        auto *reset = qobject_cast<PasswordResetController *>(win->nav->topViewController());
        QVERIFY(reset);
        QCOMPARE(reset->title(), QString("找回密码"));
        // The page may take up to 20 s to load; its title shows the reset form is in.
        QTRY_VERIFY_WITH_TIMEOUT(reset->webView() && reset->webView()->title() == "找回密码", 20000);
        // The forget page must be fetched once here and still once at the end, so the signal
        // address is not treated as a failed load that retries.
        QCOMPARE(service.requestCount("mobile/zh-cn/password/forget"), 1);
        QTRY_VERIFY(!ProgressHUD::current());
        // The helper returns the point to click; a null point means the form could not be filled.
        const QPoint at = fillPasswordResetForm(reset->webView()->page());
        QVERIFY(!at.isNull());
        if (byScript) {
            runScript(reset->webView()->page(), "document.getElementById('reset').requestSubmit(); true");
            QTRY_COMPARE_WITH_TIMEOUT(win->nav->topViewController(), login, 20000);
        } else {
            // QPointer because the page's surface is destroyed once the page closes.
            QPointer<QWidget> surface = reset->webView()->focusProxy();
            // Clicked until the page took it: its first frame may not take input yet.
            const bool back = QTest::qWaitFor([&] {
                if (surface)
                    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
                return QTest::qWaitFor([&] { return win->nav->topViewController() == login; }, 1000);
            }, 20000);
            QVERIFY(back);
        }
        QTRY_COMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QString("密码已重置，请重新登录"));
        // Pressing the alert's only button returns control to the login screen with the password
        // field cleared.
        AlertView::visibleAlerts().first()->pressButton(0);
        // The old password is no use now; the refused signal address was no failed load.
        QVERIFY(login->passwdField()->text().isEmpty());
        QVERIFY(!ProgressHUD::current());
        QCOMPARE(service.requestCount("mobile/zh-cn/password/forget"), 1);
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include supplies Q_OBJECT
// code for the class defined in this file.
QTEST_MAIN(TestLoginScreen)
#include "tst_login.moc"
