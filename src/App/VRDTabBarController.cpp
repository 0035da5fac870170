/*
 * Builds the app's root tab bar from the kTabs table: each row is looked up in the storyboard
 * registry, falls back to a placeholder, gets its tab item and is wrapped in a
 * VRDNavigationController. The controller is its own tab delegate and login delegate. Selecting
 * tab 1 or 2 while logged out is refused, the index is kept in m_jumpIndex and a login screen is
 * presented modally. A completed login dismisses that screen and then selects the kept tab, and a
 * logout notification returns to tab 0.
 */
#include "VRDTabBarController.h"

#include "AppDelegate.h"
#include "Assets.h"
#include "NotificationCenter.h"
#include "PlaceholderViewController.h"
#include "Storyboard.h"
#include "VRDCustomColor.h"
#include "VRDNavigationController.h"

#include <QCoreApplication>
#include <QToolButton>

#include "UserLoginViewController.h"

namespace {

// One row per tab; the static literals become QStrings only when the tab is built.
struct Tab
{
    const char *storyboard;
    const char *identifier;
    const char *title;
    const char *image;
    const char *selectedImage;
};

// The row order fixes the tab indexes that needsLogin tests: 1 and 2 are the second and third
// rows.
constexpr Tab kTabs[] = {
    {"Main", "MainViewController", QT_TRANSLATE_NOOP("Localizable", "任务中心"), "ic_tab_home_unselected",
     "ic_tab_home_selected"},
    {"Task", "UploadStatusController", QT_TRANSLATE_NOOP("Localizable", "我的任务"), "ic_tab_mytask_unselected",
     "ic_tab_mytask_selected"},
    {"User", "UserCenterViewController", QT_TRANSLATE_NOOP("Localizable", "个人中心"), "ic_tab_mine_unselected",
     "ic_tab_mine_selected"},
    {"Main", "SystemSettingController", QT_TRANSLATE_NOOP("Localizable", "更多"), "ic_tab_discover_unselected",
     "ic_tab_discover_selected"},
};

// The registered screen, or a placeholder with the title until that screen exists.
ViewController *screenOrPlaceholder(const QString &storyboard, const QString &identifier, const QString &title)
{
    // Checking contains first keeps an unregistered identifier away from instantiate; a null
    // result from instantiate also falls back.
    if (Storyboard::contains(storyboard, identifier)) {
        if (ViewController *screen = Storyboard::instantiate(storyboard, identifier))
            return screen;
    }
    return new PlaceholderViewController(title);
}

bool needsLogin(int index)
{
    // Index -1, a controller not among the tabs, never needs a login.
    return index == 1 || index == 2;
}

} // namespace

namespace TabBarAdditon {
void hv_setTabBarItemWithTitle(ViewController *controller, const QString &title, const QString &image,
                               const QString &selectedImage)
{
    // Reads the current item, replaces the title and both images, then sets it back, so other
    // fields keep their values.
    TabBarItem item = controller->tabBarItem();
    item.title = title;
    item.image = Assets::iconNamed(image);
    item.selectedImage = Assets::iconNamed(selectedImage);
    controller->setTabBarItem(item);
}
} // namespace TabBarAdditon

VRDTabBarController::VRDTabBarController(QWidget *parent)
    : TabBarController(parent)
{
    setTintColor(VRDCustomColor::vrdBarTintColor());
    QList<ViewController *> tabs;
    for (const Tab &tab : kTabs) {
        const QString title = QCoreApplication::translate("Localizable", tab.title);
        ViewController *root = screenOrPlaceholder(QString::fromLatin1(tab.storyboard),
                                                   QString::fromLatin1(tab.identifier), title);
        TabBarAdditon::hv_setTabBarItemWithTitle(root, title, QString::fromLatin1(tab.image),
                                                 QString::fromLatin1(tab.selectedImage));
        // The tab item sits on the root screen, not on the navigation wrapper.
        tabs.append(new VRDNavigationController(root));
    }
    setViewControllers(tabs);
    setDelegate(this);
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("VRDUserLogout"),
                                                    [this](const Notification &) { userLogout(); });
}

VRDTabBarController::~VRDTabBarController()
{
    // Unregistering here means a later logout notification cannot reach this deleted controller.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void VRDTabBarController::userLogout()
{
    setSelectedIndex(0);
}

bool VRDTabBarController::shouldSelectViewController(TabBarController *, ViewController *controller)
{
    // indexOf gives -1 for an unknown controller, which passes the gate.
    const int index = int(viewControllers().indexOf(controller));
    if (!needsLogin(index) || AppDelegate::shared().isLoggedIn())
        return true;
    // Kept only when the gate blocks; vrdUserDidLogin selects this tab after the dismissal.
    m_jumpIndex = uint(index);
    presentLogin();
    return false;
}

void VRDTabBarController::presentLogin()
{
    const QString storyboard = QStringLiteral("User");
    const QString identifier = QStringLiteral("UserLoginViewController");
    ViewController *login = nullptr;
    if (Storyboard::contains(storyboard, identifier))
        login = Storyboard::instantiate(storyboard, identifier);
    // qobject_cast gives null for a registered screen of another type, so only a real login screen
    // gets this controller as its delegate.
    if (auto *screen = qobject_cast<UserLoginViewController *>(login))
        screen->setDelegate(this);
    if (!login) {
        // No login screen registered: a stand-in that can only be closed.
        login = new PlaceholderViewController(QCoreApplication::translate("Localizable", "登录"));
        login->setLeftBarButtonItem(barButton(QCoreApplication::translate("Localizable", "取消"),
                                              [this] { vrdUserCancelLogin(nullptr); }));
    }
    // Presented modally inside a plain NavigationController, so the login screen has a bar for its
    // buttons.
    presentViewController(new NavigationController(login), true);
}

void VRDTabBarController::didSelectViewController(TabBarController *, ViewController *controller)
{
    auto *nav = qobject_cast<NavigationController *>(controller);
    // Selecting a tab drops any screens pushed on its stack, without animation.
    if (nav && !nav->viewControllers().isEmpty())
        nav->popToRootViewController(false);
}

void VRDTabBarController::vrdUserDidLogin(UserLoginViewController *)
{
    // The kept tab is selected only once the login screen has gone.
    dismissViewController(true, [this] { setSelectedIndex(int(m_jumpIndex)); });
}

void VRDTabBarController::vrdUserCancelLogin(UserLoginViewController *)
{
    dismissViewController(true);
}
