/*
 * Shows the guide's intro overlay as soon as the screen is built; when the intro reports that it
 * has finished, the key window's root is replaced by a freshly built tab bar.
 */
#include "VRDGuideViewController.h"

#include "AppWindow.h"
#include "GuideIntroView.h"
#include "KeyWindow.h"
#include "VRDTabBarController.h"

#include <QCoreApplication>

VRDGuideViewController::VRDGuideViewController(QWidget *parent)
    : ViewController(parent)
    , m_intro(new GuideIntroView(QCoreApplication::translate("Localizable", "立即体验"), this))
{
    connect(m_intro, &GuideIntroView::introDidFinish, this, &VRDGuideViewController::introDidFinish);
    m_intro->showOverlay();
}

void VRDGuideViewController::introDidFinish(GuideIntroView *)
{
    AppWindow::setRootViewController(KeyWindow::get(), new VRDTabBarController);
}
