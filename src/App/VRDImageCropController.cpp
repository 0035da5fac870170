/*
 * A black crop screen, built in viewDidLoad around an ImageCropperView sized to the parent or to
 * the screen, with Cancel and Done bar buttons. Appearing forces the navigation bar into view and
 * remembers its earlier state, and disappearing restores that state. Both buttons pop the screen
 * first and then tell the delegate, Done passing along the cropper's cropped image.
 */
#include "VRDImageCropController.h"

#include "ImageCropperView.h"
#include "KeyWindow.h"
#include "NavigationController.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

VRDImageCropController::VRDImageCropController(QWidget *parent)
    : ViewController(parent)
{
}

void VRDImageCropController::viewDidLoad()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    setLeftBarButtonItem(barButton(QCoreApplication::translate("Localizable", "取消"), [this] { cancelCrop(); }));
    setRightBarButtonItem(barButton(QCoreApplication::translate("Localizable", "完成"), [this] { doneCrop(); }));

    // The cropper takes its image and bounds only here, so setImage must come before the view
    // loads to reach it.
    const QSize bounds = parentWidget() ? parentWidget()->size() : KeyWindow::screenSize();
    m_imageCropper = new ImageCropperView(m_image, bounds, this);
    m_imageCropper->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_imageCropper, 0, Qt::AlignCenter);

    auto *shadow = new QGraphicsDropShadowEffect(m_imageCropper->imageView());
    shadow->setColor(QColor(0, 0, 0, int(0.8 * 255)));
    shadow->setBlurRadius(3);
    shadow->setOffset(1, 1);
    m_imageCropper->imageView()->setGraphicsEffect(shadow);
}

void VRDImageCropController::viewWillAppear(bool animated)
{
    if (NavigationController *nav = navigationController()) {
        m_navigationBarHidden = nav->isNavigationBarHidden();
        nav->setNavigationBarHidden(false, animated);
    }
}

void VRDImageCropController::viewWillDisappear(bool animated)
{
    // Drops the stored image and puts back the bar state saved in viewWillAppear, so the screen
    // below sees its bar as it was.
    m_image = QImage();
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(m_navigationBarHidden, animated);
}

void VRDImageCropController::cancelCrop()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
    if (m_delegate)
        m_delegate->imageCroperCancelCrop();
}

void VRDImageCropController::doneCrop()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
    // If the view never loaded there is no cropper to read, and Done tells the delegate nothing.
    if (m_delegate && m_imageCropper)
        m_delegate->imageCroperDoneWithImg(m_imageCropper->croppedImage());
}
