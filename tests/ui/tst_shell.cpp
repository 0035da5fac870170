/*
 * Tests the client's shell as AppWindow builds it at launch: a tab bar of four navigation stacks,
 * login gating on tabs, the first-launch guide, page-view analytics, the network activity
 * indicator, badge handling and update alerts. The update alerts are driven by the params that
 * writeAnalyticsConfig puts in analytics.json, together with the update answer given to appUpdate.
 * Each test gets a fresh TestHome from init, with the first-launch flag set so that the guide
 * stays away unless a test removes it. initTestCase registers UrlRecorder for http and https, so
 * opened addresses are recorded rather than opened. Screens are built through Storyboard
 * registrations made before a Shell is constructed.
 */
#include "AlertView.h"
#include "AnalyticsKit.h"
#include "AppDelegate.h"
#include "AppStyle.h"
#include "AppWindow.h"
#include "GuideIntroView.h"
#include "KeyWindow.h"
#include "NotificationCenter.h"
#include "PageControl.h"
#include "Paths.h"
#include "PushKit.h"
#include "PlaceholderViewController.h"
#include "StorageRelay.h"
#include "Storyboard.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "VRDGuideViewController.h"
#include "VRDHelper.h"
#include "VRDNavigationController.h"
#include "VRDTabBarController.h"
#include "WACloudStorageClient.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <optional>

// Screens with names of their own, so their page views can be told apart.
class HallScreen : public ViewController
{
    Q_OBJECT
};

// Pushed onto a tab's stack to go one level deeper; as its own Q_OBJECT class, it appears under
// its own name in the page events.
class DetailScreen : public ViewController
{
    Q_OBJECT
};

// Registered as the login screen in one test, so that the gate's presented root can be told apart
// by type.
class LoginScreen : public ViewController
{
    Q_OBJECT
};

namespace {

// Records what the client hands to the desktop instead of opening it.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // URLs in the order they arrived; init clears them for each test.
    QList<QUrl> opened;
public slots:
    // Named "open" because setUrlHandler takes the slot name and invokes it with the URL.
    void open(const QUrl &url) { opened << url; }
};

// The client's window as the launch builds it, in its own app home.
struct Shell
{
    // Building a Shell makes its window the key window; tab(index) casts the stack at that index,
    // giving null if it is not a NavigationController.
    Shell() { ui.makeKeyWindow(); }
    VRDTabBarController *tabs() const { return ui.tabBarController(); }
    NavigationController *tab(int index) const
    {
        return qobject_cast<NavigationController *>(tabs()->viewControllers().at(index));
    }
    AppWindow ui;
};

// Reads the analytics log one JSON line at a time and keeps the entries whose kind starts with
// "page_", each as "kind:page", for example "page_begin:HallScreen". A missing log gives an empty
// list.
QStringList pageEvents()
{
    QFile file(AnalyticsKit::shared().logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList events;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const QString kind = entry.value("kind").toString();
        if (kind.startsWith("page_"))
            events << kind + ":" + entry.value("page").toString();
    }
    return events;
}

void writeAnalyticsConfig(const QJsonObject &params)
{
    QFile file(Paths::home() + "/analytics.json");
    // In a void helper, a failed QVERIFY records the failure and returns from this helper only;
    // the caller then goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file holds {"params": params}, and updateOnlineConfig makes the kit read it again, so a
    // Shell built afterwards sees these params.
    file.write(QJsonDocument(QJsonObject{{"params", params}}).toJson());
    file.close();
    AnalyticsKit::shared().updateOnlineConfig();
}

// An answer offering 2.0.0 over 1.0.0, with "新功能" as the update log. A null path leaves out the
// "path" key, which an empty string would not do.
QVariantMap updateAnswer(const QString &path = "https://example.com/app")
{
    QVariantMap answer{{"current_version", "1.0.0"}, {"version", "2.0.0"}, {"update", true}, {"update_log", "新功能"}};
    if (!path.isNull())
        answer.insert("path", path);
    return answer;
}

AlertView *onlyAlert()
{
    const QList<AlertView *> alerts = AlertView::visibleAlerts();
    return alerts.size() == 1 ? alerts.first() : nullptr;
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once before all tests. The hooks and the URL handlers stay in place for the whole
        // run.
        AppStyle::install();
        AppWindow::installViewControllerHooks();
        QDesktopServices::setUrlHandler("https", &m_urls, "open");
        QDesktopServices::setUrlHandler("http", &m_urls, "open");
        // Makes tab 0's root a HallScreen, so page events and type checks can name it.
        Storyboard::registerScreen("Main", "MainViewController", [] { return new HallScreen; });
    }
    void init()
    {
        // emplace replaces any earlier home with a new empty one.
        m_home.emplace();
        m_urls.opened.clear();
        VRDHelper::setUserDefaultsBool(true, "VRDFIRSTLAUNCH"); // no guide unless a test asks
    }
    void cleanup()
    {
        // Deletes alerts left by a failed test and clears the login, so neither carries over into
        // the next test.
        qDeleteAll(AlertView::visibleAlerts());
        AppDelegate::shared().setAuthorizeInfo(nullptr);
        m_home.reset();
    }

    // Minimised or hidden is the background: the badge is cleared; coming back clears the
    // scheduled local notifications too.
    void windowStateDrivesTheApplicationState()
    {
        Shell shell;
        PushKit &kit = PushKit::shared();
        // Reset before and after, so the badge and the notifications start and end empty.
        kit.reset();
        kit.setApplicationIconBadgeNumber(3);
        // Minimising counts as the background: the badge drops to 0, and QTRY waits for the state
        // change to arrive.
        shell.ui.window()->showMinimized();
        QTRY_COMPARE(kit.applicationIconBadgeNumber(), 0);

        kit.setApplicationIconBadgeNumber(2);
        kit.showLocalNotificationAtFront({{"alertBody", "a"}}, "id");
        // Coming back also clears the pending local notifications, as well as the badge.
        shell.ui.window()->showNormal();
        QTRY_VERIFY(kit.localNotifications().isEmpty());
        QCOMPARE(kit.applicationIconBadgeNumber(), 0);

        kit.setApplicationIconBadgeNumber(4);
        // Hiding the window counts as the background too.
        shell.ui.window()->hide();
        QTRY_COMPARE(kit.applicationIconBadgeNumber(), 0);
        kit.reset();
    }

    void fourTabsEachAStackWithItsTitle()
    {
        Shell shell;
        QCOMPARE(shell.tabs()->viewControllers().size(), 4);
        const QStringList titles{"任务中心", "我的任务", "个人中心", "更多"};
        for (int i = 0; i < 4; ++i) {
            NavigationController *nav = shell.tab(i);
            QVERIFY(qobject_cast<VRDNavigationController *>(nav));
            QCOMPARE(nav->tabBarItem().title, titles.at(i));
            QVERIFY(!nav->tabBarItem().image.isNull());
            QCOMPARE(shell.tabs()->tabButton(i)->text(), titles.at(i));
            // value(0) gives null on an empty stack, so the casts below fail cleanly instead of
            // crashing.
            ViewController *root = nav->viewControllers().value(0);
            // A registered screen where there is one, else a placeholder titled like the tab.
            if (i == 0) {
                QVERIFY(qobject_cast<HallScreen *>(root));
            } else {
                QVERIFY(qobject_cast<PlaceholderViewController *>(root));
                QCOMPARE(root->title(), titles.at(i));
            }
        }
        // The launch selects the hall, sets the window to 375x667, and makes it the key window.
        QCOMPARE(shell.tabs()->selectedIndex(), 0);
        QCOMPARE(shell.ui.window()->size(), QSize(375, 667));
        QCOMPARE(KeyWindow::get(), shell.ui.window());
    }

    // A storage request on the wire shows in the window until it ends (here by its time-out).
    void networkActivityShowsWhileStorageRequestsRun()
    {
        Shell shell;
        // Found by object name; it stays hidden until a storage request is on the wire.
        auto *indicator = shell.ui.window()->findChild<QProgressBar *>("networkActivityIndicator");
        QVERIFY(indicator);
        QVERIFY(!indicator->isVisible());
        // A server with an empty canned answer never replies, so the request only ends by the
        // 1-second time-out set below.
        CannedServer stalled{QByteArray()}; // never answers
        qputenv("YSJ_STORAGE_BLOB", stalled.url().toUtf8());
        qputenv("YSJ_STORAGE_TIMEOUT_SECONDS", "1");
        auto client = WACloudStorageClient::storageClientWithCredential(
            WAAuthenticationCredential::credentialWithAzureServiceAccount("devstoreaccount1", "a2V5"));
        const auto done = std::make_shared<bool>(false); // the reply may come after a failed wait
        client->fetchBlobContainerNamed("any", [done](const WABlobContainer::Ptr &, const WAError &) { *done = true; });
        // Allows 5 seconds for the indicator to show, then up to 20 seconds for the request's
        // callback, after which the indicator must hide.
        QTRY_VERIFY_WITH_TIMEOUT(indicator->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(*done, 20000);
        QTRY_VERIFY(!indicator->isVisible());
        qunsetenv("YSJ_STORAGE_BLOB");
        qunsetenv("YSJ_STORAGE_TIMEOUT_SECONDS");
    }

    void loginGate_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("gated");
        // Without a login, only tabs 1 and 2 are gated; tab 3 opens freely, and a login opens them
        // all.
        QTest::newRow("my tasks, logged out") << 1 << false << true;
        QTest::newRow("user centre, logged out") << 2 << false << true;
        QTest::newRow("more, logged out") << 3 << false << false;
        QTest::newRow("my tasks, logged in") << 1 << true << false;
        QTest::newRow("user centre, logged in") << 2 << true << false;
    }
    void loginGate()
    {
        QFETCH(int, tab);
        QFETCH(bool, loggedIn);
        QFETCH(bool, gated);
        // The login exists only for rows that ask for it, and it is made before the Shell, so the
        // shell starts logged in.
        std::optional<TestLogin> login;
        if (loggedIn)
            login.emplace("7");
        Shell shell;
        shell.tabs()->tapTab(tab);
        if (!gated) {
            QCOMPARE(shell.tabs()->selectedIndex(), tab);
            QVERIFY(!shell.tabs()->presentedViewController());
            return;
        }
        // A gated tap leaves tab 0 selected and checked, remembers the target in jumpIndex, and
        // presents a login stack whose root is titled "登录".
        QCOMPARE(shell.tabs()->selectedIndex(), 0);
        QVERIFY(shell.tabs()->tabButton(0)->isChecked());
        QVERIFY(!shell.tabs()->tabButton(tab)->isChecked());
        QCOMPARE(shell.tabs()->jumpIndex(), uint(tab));
        auto *presented = qobject_cast<NavigationController *>(shell.tabs()->presentedViewController());
        QVERIFY(presented);
        QCOMPARE(presented->viewControllers().value(0)->title(), QString("登录"));

        // A finished login dismisses the login stack and opens the remembered tab.
        shell.tabs()->vrdUserDidLogin(nullptr);
        QVERIFY(!shell.tabs()->presentedViewController());
        QCOMPARE(shell.tabs()->selectedIndex(), tab);
    }

    void cancelledLoginKeepsTheTab_data()
    {
        QTest::addColumn<int>("key"); // 0: the cancel button
        QTest::addColumn<int>("modifiers");
        QTest::newRow("cancel button") << 0 << 0;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier);
    }
    void cancelledLoginKeepsTheTab()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        Shell shell;
        shell.ui.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell.ui.window()));
        // Tab 3 is opened first, so that cancelling shows which tab was kept. Tapping 2 while
        // logged out presents the login.
        shell.tabs()->tapTab(3);
        shell.tabs()->tapTab(2);
        auto *presented = qobject_cast<NavigationController *>(shell.tabs()->presentedViewController());
        QVERIFY(presented);
        // The stand-in login screen's cancel button.
        auto *cancel = qobject_cast<QToolButton *>(presented->viewControllers().value(0)->leftBarButtonItem());
        QVERIFY(cancel);
        if (key) {
            // The keys go to the login in front, not to the tab under it.
            QVERIFY(presented->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        } else {
            cancel->click();
        }
        // Each way of cancelling dismisses the login and keeps tab 3 selected; jumpIndex still
        // holds 2.
        QVERIFY(!shell.tabs()->presentedViewController());
        QCOMPARE(shell.tabs()->selectedIndex(), 3);
        QCOMPARE(shell.tabs()->jumpIndex(), 2u);
    }

    // A tab opened while the keys are on the bar, by Ctrl+Tab or by a login that Ctrl+Tab
    // started: the bar's focus is on the tab that is open, not on the one left.
    void barFocusFollowsTheOpenTab_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("Ctrl+Tab") << true;
        QTest::newRow("Ctrl+Tab, then a login") << false;
    }
    void barFocusFollowsTheOpenTab()
    {
        QFETCH(bool, loggedIn);
        std::optional<TestLogin> login;
        if (loggedIn)
            login.emplace("7");
        Shell shell;
        shell.ui.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell.ui.window()));
        shell.tabs()->tabButton(0)->setFocus(Qt::TabFocusReason);
        // Ctrl+Tab on the bar moves to tab 1. Without a login, that opens the gate, and the login
        // then finishes the move.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        if (!loggedIn) {
            QVERIFY(shell.tabs()->presentedViewController());
            shell.tabs()->vrdUserDidLogin(nullptr);
            QVERIFY(!shell.tabs()->presentedViewController());
        }
        QCOMPARE(shell.tabs()->selectedIndex(), 1);
        // Only the open tab's button takes focus by Tab, and the focus itself sits on that button.
        QCOMPARE(QApplication::focusWidget(), shell.tabs()->tabButton(1));
        QCOMPARE(shell.tabs()->tabButton(1)->focusPolicy(), Qt::TabFocus);
        QCOMPARE(shell.tabs()->tabButton(0)->focusPolicy(), Qt::NoFocus);
    }

    void gateShowsTheRegisteredLoginScreen()
    {
        // The login factory is registered before the Shell is built, then replaced with an empty
        // one right after the tap, once the screen has been made.
        Storyboard::registerScreen("User", "UserLoginViewController", [] { return new LoginScreen; });
        Shell shell;
        shell.tabs()->tapTab(1);
        Storyboard::registerScreen("User", "UserLoginViewController", {});
        auto *presented = qobject_cast<NavigationController *>(shell.tabs()->presentedViewController());
        QVERIFY(presented);
        QVERIFY(qobject_cast<LoginScreen *>(presented->viewControllers().value(0)));
    }

    void logoutSelectsTheTaskHall()
    {
        TestLogin login("7");
        Shell shell;
        shell.tabs()->tapTab(2);
        QCOMPARE(shell.tabs()->selectedIndex(), 2);
        // The logout notification switches to the hall at once, with no event processing in
        // between.
        NotificationCenter::defaultCenter().post("VRDUserLogout");
        QCOMPARE(shell.tabs()->selectedIndex(), 0);
    }

    void pushHidesTheTabBarAndTabsReturnToTheirRoot()
    {
        Shell shell;
        // Waits for the window to be exposed before pushing, so that the tab bar's visibility
        // reflects the push.
        QVERIFY(QTest::qWaitForWindowExposed(shell.ui.window()));
        NavigationController *hall = shell.tab(0);
        hall->pushViewController(new DetailScreen, false);
        QVERIFY(shell.tabs()->isTabBarHidden());
        // The screen below shows only an arrow as the back button.
        QCOMPARE(hall->backButton()->text(), QString(" "));
        hall->popViewController(false);
        QVERIFY(!shell.tabs()->isTabBarHidden());

        // Tapping the selected tab deep in its stack, and coming back to a tab, show its root.
        hall->pushViewController(new DetailScreen, false);
        hall->pushViewController(new DetailScreen, false);
        // Tapping the selected tab pops its stack to the root. Leaving the tab and returning does
        // the same.
        shell.tabs()->tapTab(0);
        QCOMPARE(hall->viewControllers().size(), 1);
        hall->pushViewController(new DetailScreen, false);
        shell.tabs()->tapTab(3);
        shell.tabs()->tapTab(0);
        QCOMPARE(hall->viewControllers().size(), 1);
        QVERIFY(!shell.tabs()->isTabBarHidden());
    }

    void pageViewsAreReportedByClassName()
    {
        Shell shell;
        QVERIFY(QTest::qWaitForWindowExposed(shell.ui.window()));
        shell.tab(0)->pushViewController(new DetailScreen, false);
        shell.tab(0)->popViewController(false);
        const QStringList events = pageEvents();
        const QStringList expected{"page_begin:HallScreen", "page_end:HallScreen", "page_begin:DetailScreen",
                                   "page_end:DetailScreen", "page_begin:HallScreen"};
        // The log also holds the events from the launch, so the check compares the five events
        // starting at the first HallScreen begin.
        QCOMPARE(events.mid(events.indexOf("page_begin:HallScreen"), 5), expected);
    }

    void guideOnTheFirstLaunchOnly()
    {
        // Removing the flag makes this a first launch.
        UserDefaults::standard().remove("VRDFIRSTLAUNCH");
        {
            Shell shell;
            shell.ui.checkAppGuideShow();
            GuideIntroView *guide = shell.ui.guideView();
            QVERIFY(guide);
            // Marked before the guide is gone: a launch ended during the guide counts.
            QVERIFY(UserDefaults::standard().boolValue("VRDFIRSTLAUNCH"));
            QCOMPARE(guide->geometry(), shell.ui.window()->rect());
            QCOMPARE(guide->pagingView()->numberOfPages(), 3);
            QVERIFY(!guide->skipButton()->isVisible());
            guide->pagingView()->scrollToPage(2);
            QCOMPARE(guide->pageControl()->currentPage(), 2);
            QVERIFY(guide->skipButton()->isVisible());
            QCOMPARE(guide->skipButton()->text(), QString("立即体验"));
            // The 110-wide button sits at x 132, centred in the 375-wide window, and 110 above the
            // bottom, at y 557.
            QCOMPARE(guide->skipButton()->geometry(), QRect(132, 667 - 110, 110, 30));
        }
        // A second launch in the same home finds the flag, so no guide appears.
        Shell again;
        again.ui.checkAppGuideShow();
        QVERIFY(!again.ui.guideView());
    }

    void guideSkipUncoversTheTaskHall()
    {
        UserDefaults::standard().remove("VRDFIRSTLAUNCH");
        Shell shell;
        shell.ui.checkAppGuideShow();
        // The QPointer becomes null once the guide is deleted, which is what QTRY_VERIFY waits
        // for.
        QPointer<GuideIntroView> guide = shell.ui.guideView();
        guide->pagingView()->scrollToPage(2);
        QTest::mouseClick(guide->skipButton(), Qt::LeftButton);
        QTRY_VERIFY(!guide);
        QCOMPARE(shell.tabs()->selectedIndex(), 0);
    }

    // Input as the worker gives it: keys typed into the active window, notches of the wheel.
    void guideTurnsWithKeysAndWheel_data()
    {
        // Each step is a key name or "wheel" followed by a vertical angle delta; page is where the
        // guide rests, and finished means the guide closed.
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("finished");
        QTest::newRow("Right") << QStringList{"Right"} << 1 << false;
        QTest::newRow("Down, Down, Up") << QStringList{"Down", "Down", "Up"} << 1 << false;
        QTest::newRow("Page Down twice then Page Up") << QStringList{"PageDown", "PageDown", "PageUp"} << 1 << false;
        QTest::newRow("Left on the first page") << QStringList{"Left"} << 0 << false;
        // Turning stops at the last page, index 2.
        QTest::newRow("past the last page") << QStringList{"Right", "Right", "Right"} << 2 << false;
        QTest::newRow("wheel down a notch") << QStringList{"wheel-120"} << 1 << false;
        QTest::newRow("wheel down and up") << QStringList{"wheel-120", "wheel-120", "wheel120"} << 1 << false;
        // Three touchpad steps of -40 add up to one 120 notch, which turns the page once.
        QTest::newRow("touchpad steps add up") << QStringList{"wheel-40", "wheel-40", "wheel-40"} << 1 << false;
        QTest::newRow("Return turns the page") << QStringList{"Return"} << 1 << false;
        // Return turns the page, except on the last page, where it, like Enter, closes the guide.
        QTest::newRow("Return on the last page") << QStringList{"End", "PageDown", "PageDown", "Return"} << 2 << true;
        QTest::newRow("Enter on the last page") << QStringList{"PageDown", "PageDown", "Enter"} << 2 << true;
    }
    void guideTurnsWithKeysAndWheel()
    {
        QFETCH(QStringList, input);
        QFETCH(int, page);
        QFETCH(bool, finished);
        UserDefaults::standard().remove("VRDFIRSTLAUNCH");
        Shell shell;
        shell.ui.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(shell.ui.window()));
        shell.ui.checkAppGuideShow();
        QPointer<GuideIntroView> guide = shell.ui.guideView();
        // The guide takes focus, so the key clicks sent to the focus widget reach it.
        QTRY_VERIFY(guide->hasFocus());
        PagingView *pages = guide->pagingView();
        const QMap<QString, Qt::Key> keys{{"Right", Qt::Key_Right},   {"Left", Qt::Key_Left},
                                          {"Down", Qt::Key_Down},     {"Up", Qt::Key_Up},
                                          {"PageDown", Qt::Key_PageDown}, {"PageUp", Qt::Key_PageUp},
                                          {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter},
                                          {"End", Qt::Key_End}};
        for (const QString &step : input) {
            if (step.startsWith("wheel")) {
                const QPoint at = pages->rect().center();
                // The angle delta comes from the text after "wheel": "wheel-120" gives -120, one
                // notch down.
                QWheelEvent wheel(at, pages->mapToGlobal(at), {}, QPoint(0, step.mid(5).toInt()), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(pages, &wheel);
            } else {
                QTest::keyClick(QApplication::focusWidget(), keys.value(step));
            }
        }
        if (finished) {
            QTRY_VERIFY(!guide);
            QCOMPARE(shell.tabs()->selectedIndex(), 0);
            return;
        }
        QCOMPARE(pages->currentPageIndex(), page);
        QCOMPARE(guide->pageControl()->currentPage(), page);
    }

    void guideScreenHandsOverToANewTabBar()
    {
        Shell shell;
        QPointer<VRDTabBarController> first = shell.tabs();
        auto *screen = new VRDGuideViewController;
        // Replacing the root destroys the first tab bar; QTRY waits until its QPointer is null.
        AppWindow::setRootViewController(shell.ui.window(), screen);
        QTRY_VERIFY(!first);
        QCOMPARE(screen->introView()->skipButton()->text(), QString("立即体验"));
        // Skipping the guide screen installs a new visible tab bar.
        screen->introView()->skip();
        QTRY_VERIFY(shell.tabs());
        QVERIFY(shell.tabs()->isVisible());
    }

    void updateAlerts_data()
    {
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("remindVersion");
        QTest::addColumn<int>("remindAgeHours"); // -1: never reminded
        // 99997 is the normal offer, 99998 offers only later or now, 99999 is a required update,
        // and 0 is the untagged notice about the system.
        QTest::addColumn<int>("tag"); // -1: no alert, 0: the untagged one
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");

        const QJsonObject normal{{"priority", 0}};
        const QStringList normalButtons{"忽略此版本", "立即更新", "稍后提示"};
        const QStringList laterButtons{"稍后提示", "立即更新"};
        const QString available = "发现可用的新版本2.0.0";
        // A missing priority counts as 0.
        QTest::newRow("0, never reminded") << normal << "" << -1 << 99997 << available << normalButtons;
        QTest::newRow("0, priority missing") << QJsonObject{{"minOS", "1"}} << "" << -1 << 99997 << available
                                             << normalButtons;
        // For priority 0, a reminder 11 hours ago keeps quiet and one 12 hours ago does not; for
        // priority 2, the wait is 6 hours.
        QTest::newRow("0, reminded 11 h ago") << normal << "" << 11 << -1 << "" << QStringList();
        QTest::newRow("0, reminded 12 h ago") << normal << "" << 12 << 99997 << available << normalButtons;
        // Ignoring the installed 1.0.0 silences priority 0, while an ignored older version does
        // not. A priority given as the string "2" works like 2.
        QTest::newRow("0, version ignored") << normal << "1.0.0" << -1 << -1 << "" << QStringList();
        QTest::newRow("0, older version ignored") << normal << "0.9" << -1 << 99997 << available << normalButtons;
        QTest::newRow("2, reminded 5 h ago") << QJsonObject{{"priority", 2}} << "1.0.0" << 5 << -1 << ""
                                             << QStringList();
        QTest::newRow("2, reminded 6 h ago") << QJsonObject{{"priority", "2"}} << "1.0.0" << 6 << 99998 << available
                                             << laterButtons;
        QTest::newRow("3") << QJsonObject{{"priority", 3}} << "1.0.0" << 0 << 99999 << "发现重大更新版本2.0.0"
                           << QStringList{"立即更新"};
        // A minVesion above the installed 1.0.0 forces the required alert with a single button,
        // whatever the priority.
        QTest::newRow("minVesion above the installed one") << QJsonObject{{"priority", 0}, {"minVesion", "1.0.1"}}
                                                           << "1.0.0" << 0 << 99999 << "发现重大更新版本2.0.0"
                                                           << QStringList{"立即更新"};
        // A minVesion equal to the installed version with priority 1 shows nothing.
        QTest::newRow("minVesion equal, priority 1") << QJsonObject{{"priority", 1}, {"minVesion", "1.0.0"}} << ""
                                                     << -1 << -1 << "" << QStringList();
        // A minOS of 999.1 gives the notice with a single button, once per version. When the
        // update is also required, the notice has no buttons.
        QTest::newRow("system too old, priority 0") << QJsonObject{{"priority", 0}, {"minOS", "999.1"}} << "" << -1
                                                    << 0 << "温馨提示" << QStringList{"知道了"};
        QTest::newRow("system too old, told before") << QJsonObject{{"priority", 0}, {"minOS", "999.1"}} << "1.0.0"
                                                     << -1 << -1 << "" << QStringList();
        QTest::newRow("system too old, required") << QJsonObject{{"minVesion", "10.0"}, {"minOS", "999.1"}}
                                                  << "1.0.0" << -1 << 0 << "温馨提示" << QStringList();
    }
    void updateAlerts()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QString, remindVersion);
        QFETCH(int, remindAgeHours);
        QFETCH(int, tag);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        writeAnalyticsConfig(params);
        UserDefaults &defaults = UserDefaults::standard();
        if (!remindVersion.isEmpty())
            defaults.setValue("remindVersionKey", remindVersion);
        if (remindAgeHours >= 0)
            defaults.setValue("remindDateKey", QDateTime::currentDateTime().addSecs(-remindAgeHours * 3600 - 1));
        Shell shell;
        shell.ui.appUpdate(updateAnswer());
        // The answer's path is stored under "appurl" whether or not an alert appears.
        QCOMPARE(defaults.stringValue("appurl"), QString("https://example.com/app"));
        AlertView *alert = onlyAlert();
        if (tag < 0) {
            QVERIFY(AlertView::visibleAlerts().isEmpty());
            return;
        }
        QVERIFY(alert);
        QCOMPARE(alert->tag(), tag);
        QCOMPARE(alert->title(), title);
        QStringList shown;
        for (int i = 0; i < alert->numberOfButtons(); ++i)
            shown << alert->buttonTitleAtIndex(i);
        QCOMPARE(shown, buttons);
        // Tagged alerts show the update log as their message and set the app URL; an untagged
        // notice with a button records the current version.
        if (tag > 0) {
            QCOMPARE(alert->message(), QString("新功能"));
            QCOMPARE(AppDelegate::shared().appURL(), QUrl("https://example.com/app"));
        } else if (!buttons.isEmpty()) {
            // Told once per version.
            QCOMPARE(defaults.stringValue("remindVersionKey"), QString("1.0.0"));
        }
    }

    void versionsCompareByNumber()
    {
        // 9.2 is below 10.0, though not as text.
        writeAnalyticsConfig({{"priority", 2}, {"minVesion", "9.2"}, {"minOS", "9.2"}});
        Shell shell;
        QVariantMap answer = updateAnswer();
        answer.insert("current_version", "10.0");
        shell.ui.appUpdate(answer);
        QVERIFY(onlyAlert());
        QCOMPARE(onlyAlert()->tag(), 99998);
    }

    void appUrlStoredWithoutUpdate_data()
    {
        QTest::addColumn<QVariant>("update");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        // An update of false or "NO" shows no alert but still stores the path. Without a path,
        // appStoreURL is stored.
        QTest::newRow("false") << QVariant(false) << "https://example.com/a" << "https://example.com/a";
        QTest::newRow("NO") << QVariant("NO") << "https://example.com/b" << "https://example.com/b";
        QTest::newRow("no path") << QVariant(false) << QString() << AppWindow::appStoreURL();
    }
    void appUrlStoredWithoutUpdate()
    {
        QFETCH(QVariant, update);
        QFETCH(QString, path);
        QFETCH(QString, stored);
        writeAnalyticsConfig({{"priority", 3}});
        Shell shell;
        QVariantMap answer = updateAnswer(path);
        answer.insert("update", update);
        shell.ui.appUpdate(answer);
        QCOMPARE(UserDefaults::standard().stringValue("appurl"), stored);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
    }

    void kitAnswerReachesTheAlerts()
    {
        QFile file(Paths::home() + "/analytics.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QJsonObject update{{"version", "3.1"}, {"path", "https://example.com/dl"}, {"update", true}};
        // The file carries an "update" object next to the params, and checkUpdate answers from it:
        // priority 2 and version 3.1 give 99998.
        file.write(QJsonDocument(QJsonObject{{"params", QJsonObject{{"priority", 2}}}, {"update", update}}).toJson());
        file.close();
        AnalyticsKit::shared().updateOnlineConfig();
        Shell shell;
        AnalyticsKit::shared().checkUpdate([&shell](const QVariantMap &answer) { shell.ui.appUpdate(answer); });
        QTRY_VERIFY(onlyAlert());
        QCOMPARE(onlyAlert()->tag(), 99998);
        QCOMPARE(onlyAlert()->title(), QString("发现可用的新版本3.1"));
    }

    void updateAnswers_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<bool>("remindDate");
        QTest::addColumn<QString>("remindVersion");
        QTest::addColumn<bool>("quit");
        const QString url = "https://example.com/app";
        // "立即更新" opens the path. Outside a required update, it and "稍后提示" store a reminder date,
        // while "忽略此版本" stores the release version and no date.
        QTest::newRow("99997 update") << 0 << url << "立即更新" << true << true << "" << false;
        QTest::newRow("99997 later") << 0 << url << "稍后提示" << false << true << "" << false;
        QTest::newRow("99997 ignore") << 0 << url << "忽略此版本" << false << false << VRDHelper::releaseVersion()
                                      << false;
        QTest::newRow("99998 update") << 2 << url << "立即更新" << true << true << "" << false;
        QTest::newRow("99998 later") << 2 << url << "稍后提示" << false << true << "" << false;
        // A required update calls the quit handler once and stores no reminder date.
        QTest::newRow("99999 update") << 3 << url << "立即更新" << true << false << "" << true;
        // Only web addresses leave the client; the required update still ends it.
        QTest::newRow("99999 not a web address") << 3 << "file:///etc/passwd" << "立即更新" << false << false << ""
                                                 << true;
        QTest::newRow("99997 not a web address") << 0 << "javascript:alert(1)" << "立即更新" << false << true << ""
                                                 << false;
    }
    void updateAnswers()
    {
        QFETCH(int, priority);
        QFETCH(QString, path);
        QFETCH(QString, button);
        QFETCH(bool, opened);
        QFETCH(bool, remindDate);
        QFETCH(QString, remindVersion);
        QFETCH(bool, quit);
        writeAnalyticsConfig({{"priority", priority}});
        Shell shell;
        int quits = 0;
        shell.ui.setQuitHandler([&quits] { ++quits; });
        shell.ui.appUpdate(updateAnswer(path));
        AlertView *alert = onlyAlert();
        QVERIFY(alert);
        int index = -1;
        // Finds the index of the button with the wanted title; a missing title leaves -1, and the
        // QVERIFY below catches that.
        for (int i = 0; i < alert->numberOfButtons(); ++i) {
            if (alert->buttonTitleAtIndex(i) == button)
                index = i;
        }
        QVERIFY(index >= 0);
        // One second back, so a reminder date stored within the same second still counts as after.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        alert->pressButton(index);

        QCOMPARE(m_urls.opened, opened ? QList<QUrl>{QUrl(path)} : QList<QUrl>{});
        const QDateTime date = UserDefaults::standard().value("remindDateKey").toDateTime();
        QCOMPARE(date.isValid(), remindDate);
        if (remindDate)
            QVERIFY(date >= before);
        QCOMPARE(UserDefaults::standard().stringValue("remindVersionKey"), remindVersion);
        QCOMPARE(quits, quit ? 1 : 0);
    }

    void ignoredVersionStaysQuietUntilTheVersionChanges()
    {
        writeAnalyticsConfig({{"priority", 0}});
        Shell shell;
        QVariantMap answer = updateAnswer();
        answer.insert("current_version", VRDHelper::releaseVersion());
        shell.ui.appUpdate(answer);
        // Button 0 ignores the version the answer reports as current, here the release version.
        onlyAlert()->pressButton(0); // 忽略此版本
        shell.ui.appUpdate(answer);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        // A different current_version is not the ignored one, so the offer returns.
        answer.insert("current_version", "9.9.9");
        shell.ui.appUpdate(answer);
        QVERIFY(onlyAlert());
    }

private:
    // Optional so that init can rebuild it and cleanup can destroy it between tests.
    std::optional<TestHome> m_home;
    // Lives for the whole run, because the URL handlers are registered once in initTestCase.
    UrlRecorder m_urls;
};

// Creates the application object and runs the slots. The moc include compiles the Q_OBJECT classes
// declared in this file.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
