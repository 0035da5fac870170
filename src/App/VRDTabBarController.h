#pragma once

#include "TabBarController.h"
#include "VRDUserLoginDelegate.h"

// The root screen: four tabs, each a navigation stack. "我的任务" and "个人中心" need a logged-in
// user; tapping one while logged out opens the login screen instead and remembers the tab.
class VRDTabBarController : public TabBarController, public TabBarControllerDelegate, public VRDUserLoginDelegate
{
    Q_OBJECT
public:
    explicit VRDTabBarController(QWidget *parent = nullptr);
    ~VRDTabBarController() override;

    uint jumpIndex() const { return m_jumpIndex; }

    // "VRDUserLogout": back to the task hall.
    void userLogout();

    // The login gate.
    bool shouldSelectViewController(TabBarController *tabBarController, ViewController *controller) override;
    // A tab always shows its first screen.
    void didSelectViewController(TabBarController *tabBarController, ViewController *controller) override;

    void vrdUserDidLogin(UserLoginViewController *controller) override;
    void vrdUserCancelLogin(UserLoginViewController *controller) override;

private:
    void presentLogin();
    uint m_jumpIndex = 0;
};

// The tab item of a tab's root screen; the images keep their own colours.
namespace TabBarAdditon {
void hv_setTabBarItemWithTitle(ViewController *controller, const QString &title, const QString &image,
                               const QString &selectedImage);
} // namespace TabBarAdditon
