/*
 * Shows a fixed confirmation and a button that opens the earnings and withdrawal records as a web
 * page. lookBtnAction builds the page address from the current user's id and access token, using
 * an empty string for either one that is missing. It then rearranges the navigation stack so the
 * page sits directly above the stack's second entry.
 */
#include "VRDAccountWithdrawSuccessController.h"

#include "AppDelegate.h"
#include "AuthorizeInfo.h"
#include "MoneyGetViewController.h"
#include "NavigationController.h"
#include "UIKitVRDAddition.h"
#include "VRDUserInfo.h"
#include "VRDUserManager.h"
#include "HVNetworkTipView.h"
#include "VRDWebViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VRDAccountWithdrawSuccessController::VRDAccountWithdrawSuccessController(QWidget *parent)
    : ViewController(parent)
{
    auto *label = new QLabel(tr("提现申请已提交"), this);
    label->setAlignment(Qt::AlignCenter);
    m_lookButton = new QPushButton(tr("查看提现记录"), this);
    m_lookButton->setMinimumHeight(44);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 60, 20, 30);
    layout->setSpacing(20);
    layout->addWidget(label);
    layout->addWidget(m_lookButton);
    layout->addStretch(1);
    connect(m_lookButton, &QPushButton::clicked, this, [this] { lookBtnAction(); });
}

void VRDAccountWithdrawSuccessController::viewDidLoad()
{
    setTitle(tr("提现"));
    VRDAddition::customAppearance(m_lookButton, 0);
    VRDAddition::needRoundCorner(m_lookButton);
}

void VRDAccountWithdrawSuccessController::lookBtnAction()
{
    const std::shared_ptr<VRDUserInfo> user = VRDUserManager::sharedManager().currentUser();
    const std::shared_ptr<AuthorizeInfo> token = AppDelegate::shared().authorizeInfo();
    auto *page = new VRDWebViewController;
    page->setUrl(MoneyGetViewController::moneyListUrl(user ? user->userId : QString(),
                                                      token ? token->access_token : QString()));
    NavigationController *nav = navigationController();
    // With fewer than two screens on the stack there is no entry to return to, so the page is
    // deleted unshown.
    if (!nav || nav->viewControllers().size() < 2) {
        delete page;
        return;
    }
    // The page goes above the balance screen, the second on the stack.
    nav->popToViewController(nav->viewControllers().at(1), false);
    nav->pushViewController(page, true);
}
