#include "VRDNavigationController.h"

#include "Assets.h"

#include <QLabel>

// The red bar is the program's look for every navigation bar, plain ones included.
static void applyRedBar(NavigationController *navigation)
{
    navigation->setBarTintColor(QColor(255, 59, 48)); // the system red
    navigation->setBarBackgroundImage(Assets::imageNamed(QStringLiteral("RedButtonBg")));
    navigation->setBarTitleColor(Qt::white);
    QFont titleFont = navigation->titleLabel()->font();
    titleFont.setPixelSize(17);
    navigation->titleLabel()->setFont(titleFont);
    navigation->setBackIndicatorImage(Assets::iconNamed(QStringLiteral("icon_navigation_backBtn")));
    // Items keep the bar's red under the pointer (a light hover panel would hide the white back
    // chevron), and a disabled one fades.
    navigation->navigationBar()->setStyleSheet(
        QStringLiteral("QToolButton { color: white; font-size: 14px; border: none; border-radius: 4px;"
                       " background: transparent; padding: 4px; }"
                       " QToolButton:hover { background: rgba(255, 255, 255, 0.2); }"
                       " QToolButton:pressed { background: rgba(255, 255, 255, 0.35); }"
                       " QToolButton:disabled { color: rgba(255, 255, 255, 0.45); background: transparent; }"));
}

VRDNavigationController::VRDNavigationController(ViewController *root, QWidget *parent)
    : NavigationController(nullptr, parent)
{
    static const bool installed = [] {
        NavigationController::setAppearance(&applyRedBar);
        return true;
    }();
    Q_UNUSED(installed)
    applyRedBar(this);
    if (root)
        pushViewController(root, false);
}

void VRDNavigationController::pushViewController(ViewController *controller, bool animated)
{
    if (controller && !viewControllers().isEmpty())
        controller->setHidesBottomBarWhenPushed(true);
    NavigationController::pushViewController(controller, animated);
}
