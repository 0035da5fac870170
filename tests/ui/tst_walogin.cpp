/*
 * Tests the access-control login flow against a loopback fixture that serves the identity-provider
 * list, a sign-in page that submits itself, and a reply page that hands a token notification to
 * window.external.Notify. Each test builds an AcsServer, presents the login that
 * createViewController returns over a Presenter screen, and then checks the completion callback
 * through m_loggedIn, the shared token, the navigation stack and visible alerts. init clears the
 * home folder, the callback result and any shared token before each test, and cleanup cancels
 * leftover alerts. signInResult is data-driven and checks that a notification counts only when it
 * comes from the service's host and for the realm that was asked for.
 */
#include "../cloud/FixtureServer.h"
#include "AlertView.h"
#include "NavigationController.h"
#include "TestSupport.h"
#include "URLEncode.h"
#include "UiTestSupport.h"
#include "WALoginProgressViewController.h"
#include "WALoginRealmPickerTableViewController.h"
#include "WALoginWebViewController.h"

#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

// Wait in milliseconds for each step that goes through the loopback server or the web page.
constexpr int kTimeout = 20000;
// Its Base64 holds "+", "/" and "=", which the token's address must carry unchanged.
const QByteArray kClaims = "name=Zhang&role=worker&note=>>>&q=???~";

// The access-control service and its identity providers on loopback. The sign-in page posts
// its form on load; the reply page hands the token notification to window.external.Notify.
// `replyHost` is where the sign-in page posts to (the service's own host, or another one).
struct AcsServer
{
    AcsServer()
    {
        // The reply callback captures this, so an AcsServer must stay where it was built for as
        // long as its server runs.
        server.reply = [this](const FixtureServer::Request &r) { return answer(r); };
    }

    FixtureServer::Reply answer(const FixtureServer::Request &r)
    {
        // With no providers set, the list answers 500 with an h2 page, and providerListFails
        // expects "Service down" as the alert text.
        if (r.target.startsWith("/v2/metadata/IdentityProviders.js")) {
            if (providers.isEmpty())
                return {500, "text/html", "<html><h2>Service down</h2></html>"};
            return {200, "application/x-javascript", providers};
        }
        // The form posts to replyHost on this server's port, so "localhost" reaches the same
        // server under another host name.
        if (r.target.startsWith("/signin"))
            return {200, "text/html",
                    "<html><body onload=\"document.forms[0].submit()\"><form method=\"post\" action=\"http://"
                        + replyHost + ":" + QByteArray::number(port()) + "/reply\">"
                        + "<input type=\"hidden\" name=\"wresult\" value=\"x\"></form></body></html>"};
        if (r.target.startsWith("/reply") && r.method == "POST") {
            // The claims go into the token as Base64; HTML escaping keeps the XML's brackets and
            // quotes from ending the JSON string or the single-quoted script literal around it.
            const QString token = QString("<?xml version=\"1.0\"?><t>" + kClaims.toBase64() + "</t>")
                                      .toHtmlEscaped()
                                      .replace("\"", "&quot;");
            const QString notification = "{\"appliesTo\":\"" + appliesTo + "\",\"tokenType\":\"swt\",\"securityToken\":\""
                + token + "\",\"expires\":1456812309,\"created\":1456808709}";
            return {200, "text/html",
                    "<html><body>Signing in<script>window.external.Notify('" + notification.toUtf8()
                        + "');</script></body></html>"};
        }
        // Any other path gets an empty 404.
        return {404, "text/html", ""};
    }

    // The fixture picks its port, so the port is read back from its own URL.
    int port() const { return QUrl(server.url("/")).port(); }
    // Scans the request log for a POST to /reply, which shows the sign-in form was submitted even
    // when the login is then refused.
    bool replyPosted() const
    {
        return std::any_of(server.requests.cbegin(), server.requests.cend(), [](const FixtureServer::Request &r) {
            return r.method == "POST" && r.target.startsWith("/reply");
        });
    }
    QUrl listURL() const
    {
        // The client's realm is URL-encoded into the query; answer() matches only the path prefix,
        // so the query does not change the reply.
        return QUrl(server.url("/v2/metadata/IdentityProviders.js?protocol=javascriptnotify&realm=")
                    + URLEncode::URLEncode("http://app/") + "&version=1.0");
    }
    QByteArray provider(const QByteArray &name) const
    {
        // Each entry's LoginUrl leads to /signin on this server, with the provider's name in p;
        // EmailAddressSuffixes is left empty.
        return "{\"Name\":\"" + name + "\",\"LoginUrl\":\"" + server.url("/signin?p=" + name).toUtf8()
            + "\",\"EmailAddressSuffixes\":[]}";
    }

    FixtureServer server;
    QByteArray providers;
    QByteArray replyHost = "127.0.0.1";
    QString appliesTo = "http://app/";
};

// A screen in the window over which the login is presented.
struct Presenter
{
    Presenter()
    {
        // The screen belongs to the key window and takes a phone-sized frame.
        screen = new ViewController(&keyWindow());
        screen->resize(375, 667);
        screen->show();
    }
    ~Presenter()
    {
        // Dismisses the login first, then deletes the screen and flushes deferred deletes so that
        // no widget from this test outlives it.
        screen->dismissViewController(false);
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    NavigationController *presented() const
    {
        // Gives null when nothing is presented or the presented controller is not a
        // NavigationController.
        return qobject_cast<NavigationController *>(screen->presentedViewController());
    }
    ViewController *screen;
};

} // namespace

class TestWALogin : public QObject
{
    Q_OBJECT

    std::optional<TestHome> m_home;
    // Stays empty until the callback runs, so a test can tell "never called" apart from "called
    // with false".
    std::optional<bool> m_loggedIn;

    // The login of a client as createViewController gives it, reading the list from `acs`.
    NavigationController *startLogin(Presenter &presenter, AcsServer &acs, bool allowsClose = true)
    {
        auto client = WACloudAccessControlClient::accessControlClientForNamespace("ysj", "http://app/");
        WALoginProgressViewController *progress =
            client->createViewController(allowsClose, [this](bool loggedIn) { m_loggedIn = loggedIn; });
        // Points the progress screen at the fixture's provider list.
        progress->setUrl(acs.listURL());
        auto *navigation = new NavigationController(progress);
        presenter.screen->presentViewController(navigation, false);
        return navigation;
    }

    static WALoginRealmPickerTableViewController *pickerOf(NavigationController *navigation)
    {
        WALoginRealmPickerTableViewController *picker = nullptr;
        const bool found = QTest::qWaitFor(
            [&] {
                // The assignment inside the predicate keeps the last cast, so picker holds the
                // controller once it is on top.
                return (picker = qobject_cast<WALoginRealmPickerTableViewController *>(navigation->topViewController()));
            },
            kTimeout);
        return found ? picker : nullptr;
    }

private slots:
    void init()
    {
        m_home.emplace();
        m_loggedIn.reset();
        // Clears the shared token so each test starts logged out.
        WACloudAccessControlClient::logOut();
    }
    void cleanup()
    {
        // Leftover alerts are cancelled before the home folder goes.
        for (AlertView *alert : AlertView::visibleAlerts())
            alert->cancel();
        m_home.reset();
        qunsetenv("YSJ_STORAGE_TIMEOUT_SECONDS");
    }

    void pickAndSignIn()
    {
        AcsServer acs;
        // Yahoo is listed first, yet the picker shows Google at row 0, so row 1 selected below is
        // Yahoo.
        acs.providers = "[" + acs.provider("Yahoo") + "," + acs.provider("Google") + "]";
        Presenter presenter;
        NavigationController *navigation = startLogin(presenter, acs);

        WALoginRealmPickerTableViewController *picker = pickerOf(navigation);
        QVERIFY(picker);
        QCOMPARE(navigation->viewControllers().size(), 1); // the progress screen made way
        QCOMPARE(picker->title(), QString("Pick Login Method"));
        QCOMPARE(picker->realms().size(), 2);
        QCOMPARE(picker->realms()[0]->name(), QString("Google"));
        QVERIFY(picker->tableView()->item(0)->text().startsWith("Google"));
        QVERIFY(picker->isModal());
        auto *close = qobject_cast<QToolButton *>(picker->leftBarButtonItem());
        QVERIFY(close);
        QCOMPARE(close->text(), QString("Close"));

        picker->didSelectRow(1);
        auto *web = qobject_cast<WALoginWebViewController *>(navigation->topViewController());
        QVERIFY(web);
        QCOMPARE(web->title(), QString("Yahoo"));
        // The picker's back title for the pushed web screen is "Pick".
        QCOMPARE(picker->backBarButtonTitle(), QString("Pick"));

        // Sign-in page, form post back to the service, notification: the login ends with the token.
        QTRY_VERIFY_WITH_TIMEOUT(m_loggedIn.has_value(), kTimeout);
        QVERIFY(*m_loggedIn);
        const WACloudAccessToken::Ptr token = WACloudAccessControlClient::sharedToken();
        QVERIFY(token);
        // This expiry is the "expires" value the fixture's notification sends.
        QCOMPARE(token->expires(), 1456812309);
        QCOMPARE(token->identityProvider(), QString("Yahoo"));
        QCOMPARE(token->claims().value("role"), QString("worker"));
        QCOMPARE(token->claims().value("note"), QString(">>>"));
        QCOMPARE(token->claims().value("q"), QString("???~"));
        QCOMPARE(navigation->topViewController(), picker); // popped back to the picker
        QVERIFY(acs.replyPosted());
    }

    void closePicker()
    {
        AcsServer acs;
        acs.providers = "[" + acs.provider("Yahoo") + "," + acs.provider("Google") + "]";
        // An earlier token is set first; closing the picker must leave it as the shared token.
        auto before = std::make_shared<WACloudAccessToken>(QVariantMap{{"tokenType", "old"}}, nullptr);
        WACloudAccessControlClient::loginFinished(before);
        Presenter presenter;
        NavigationController *navigation = startLogin(presenter, acs);
        WALoginRealmPickerTableViewController *picker = pickerOf(navigation);
        QVERIFY(picker);
        // The close button ends the login at once: the callback reports false and nothing stays
        // presented.
        qobject_cast<QToolButton *>(picker->leftBarButtonItem())->click();
        QVERIFY(m_loggedIn.has_value());
        QVERIFY(!*m_loggedIn);
        QCOMPARE(WACloudAccessControlClient::sharedToken(), before);
        QVERIFY(!presenter.presented());
    }

    // A single provider goes straight to its sign-in; a notification is taken only from the
    // service's own pages and for the realm asked for.
    void signInResult_data()
    {
        QTest::addColumn<QByteArray>("replyHost");
        QTest::addColumn<QString>("appliesTo");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("told"); // the worker is told why
        // Columns: reply host, realm, whether the login is accepted, whether an alert explains the
        // refusal.
        QTest::newRow("from the service") << QByteArray("127.0.0.1") << "http://app/" << true << false;
        QTest::newRow("from another host") << QByteArray("localhost") << "http://app/" << false << false;
        QTest::newRow("for another realm") << QByteArray("127.0.0.1") << "http://evil/" << false << true;
    }

    void signInResult()
    {
        QFETCH(QByteArray, replyHost);
        QFETCH(QString, appliesTo);
        QFETCH(bool, accepted);
        QFETCH(bool, told);
        AcsServer acs;
        acs.providers = "[" + acs.provider("Google") + "]";
        acs.replyHost = replyHost;
        acs.appliesTo = appliesTo;
        Presenter presenter;
        // Close is not allowed here; with a single provider the web screen replaces the progress
        // screen, so the stack holds one controller.
        NavigationController *navigation = startLogin(presenter, acs, false);
        WALoginWebViewController *web = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(web = qobject_cast<WALoginWebViewController *>(navigation->topViewController()),
                                 kTimeout);
        QCOMPARE(navigation->viewControllers().size(), 1);
        QCOMPARE(web->title(), QString("Google"));
        if (accepted) {
            QTRY_VERIFY_WITH_TIMEOUT(m_loggedIn.has_value(), kTimeout);
            QVERIFY(*m_loggedIn);
            QVERIFY(WACloudAccessControlClient::sharedToken());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(acs.replyPosted(), kTimeout);
            // A refused notification leaves no signal to wait on, so the test waits a fixed time
            // after the post.
            QTest::qWait(1500); // the notification has run by then
            QVERIFY(!m_loggedIn.has_value());
            QVERIFY(!WACloudAccessControlClient::sharedToken());
            QCOMPARE(navigation->topViewController(), web); // the user stays on the page
            const QList<AlertView *> alerts = AlertView::visibleAlerts();
            // Only the realm mismatch shows an alert; a reply from another host is dropped without
            // a word.
            QCOMPARE(alerts.size(), told ? 1 : 0);
            if (told) {
                QCOMPARE(alerts[0]->title(), QString("Login"));
                QVERIFY(alerts[0]->message().contains("another application"));
            }
        }
    }

    void providerListFails()
    {
        AcsServer acs; // no providers: the service answers with an error page
        Presenter presenter;
        NavigationController *navigation = startLogin(presenter, acs);
        QTRY_VERIFY_WITH_TIMEOUT(!AlertView::visibleAlerts().isEmpty(), kTimeout);
        AlertView *alert = AlertView::visibleAlerts().first();
        QCOMPARE(alert->title(), QString("Login"));
        QCOMPARE(alert->message(), QString("Service down"));
        QCOMPARE(alert->buttonTitleAtIndex(0), QString("OK"));
        // After the failure the progress screen stays on top, and the callback never runs.
        QVERIFY(qobject_cast<WALoginProgressViewController *>(navigation->topViewController()));
        QVERIFY(!m_loggedIn.has_value());
    }
};

// Generates main() for this test class; the .moc include provides its meta-object code.
QTEST_MAIN(TestWALogin)
#include "tst_walogin.moc"
