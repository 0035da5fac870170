#include "VRDNavigationController.h"

#include "Assets.h"

#include <QLabel>

VRDNavigationController::VRDNavigationController(ViewController *root, QWidget *parent)
    : NavigationController(nullptr, parent)
{
    setBarTintColor(QColor(255, 59, 48)); // the system red
    setBarBackgroundImage(Assets::imageNamed(QStringLiteral("RedButtonBg")));
    setBarTitleColor(Qt::white);
    QFont titleFont = titleLabel()->font();
    titleFont.setPixelSize(17);
    titleLabel()->setFont(titleFont);
    setBackIndicatorImage(Assets::iconNamed(QStringLiteral("icon_navigation_backBtn")));
    navigationBar()->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 14px; }"));
    if (root)
        pushViewController(root, false);
}

void VRDNavigationController::pushViewController(ViewController *controller, bool animated)
{
    if (controller && !viewControllers().isEmpty())
        controller->setHidesBottomBarWhenPushed(true);
    NavigationController::pushViewController(controller, animated);
}
