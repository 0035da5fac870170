/*
 * Shows an avatar, lets the user pick an image through UserCenterViewController, pushes a crop
 * screen for it, and uploads whatever image is on display. m_shown always holds the image last put
 * in the view, whether picked or cropped, and that is what uploadAvatar sends. m_avatarImage only
 * seeds the view in viewDidLoad. After a pick, the choose button is swapped for the upload button.
 */
#include "VRDAvatarController.h"

#include "NavigationController.h"
#include "UIKitVRDAddition.h"
#include "UserCenterViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VRDAvatarController::VRDAvatarController(QWidget *parent)
    : ViewController(parent)
    , m_avatarView(new QLabel(this))
    , m_avatarGetBtn(new QPushButton(tr("选择头像"), this))
    , m_avatarUploadBtn(new QPushButton(tr("上传头像"), this))
{
    setTitle(tr("修改头像"));
    m_avatarView->setFixedSize(160, 160);
    m_avatarView->setScaledContents(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 30, 15, 0);
    layout->setSpacing(20);
    layout->addWidget(m_avatarView, 0, Qt::AlignHCenter);
    for (QPushButton *button : {m_avatarGetBtn, m_avatarUploadBtn}) {
        button->setMinimumHeight(44);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    connect(m_avatarGetBtn, &QPushButton::clicked, this, [this] { getAvatarImage(); });
    connect(m_avatarUploadBtn, &QPushButton::clicked, this, [this] { uploadAvatar(); });
}

void VRDAvatarController::viewDidLoad()
{
    showImage(m_avatarImage);
    m_avatarGetBtn->setVisible(true);
    m_avatarUploadBtn->setVisible(false);
    for (QPushButton *button : {m_avatarGetBtn, m_avatarUploadBtn}) {
        VRDAddition::customAppearance(button, 0);
        VRDAddition::needRoundCorner(button);
    }
}

void VRDAvatarController::viewWillAppear(bool)
{
    // The elliptical mask follows the view's current rect; with the fixed 160 by 160 size it is a
    // circle.
    m_avatarView->setMask(QRegion(m_avatarView->rect(), QRegion::Ellipse));
}

void VRDAvatarController::showImage(const QImage &image)
{
    m_shown = image;
    m_avatarView->setPixmap(QPixmap::fromImage(image));
}

void VRDAvatarController::getAvatarImage()
{
    UserCenterViewController::chooseImage(this, [this](const QImage &image) { imagePickerDidFinish(image); });
}

void VRDAvatarController::imagePickerDidFinish(const QImage &image)
{
    m_avatarGetBtn->setVisible(false);
    m_avatarUploadBtn->setVisible(true);
    imageSelected(image);
}

void VRDAvatarController::imageSelected(const QImage &image)
{
    showImage(image);
    auto *crop = new VRDImageCropController;
    crop->setImage(image);
    crop->setDelegate(this);
    // Without a navigation controller, the crop screen is deleted and the picked image stays on
    // show uncropped.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(crop, true);
    else
        delete crop;
}

void VRDAvatarController::imageCroperDoneWithImg(const QImage &image)
{
    showImage(image);
}

void VRDAvatarController::uploadAvatar()
{
    // The image is copied before the upload starts, so the delegate is told about the same image
    // that was sent.
    const QImage image = m_shown;
    UserCenterViewController::uploadAvatar(this, m_username, image, 100, [this, image](const QByteArray &) {
        if (NavigationController *nav = navigationController())
            nav->popViewController(true);
        if (m_delegate)
            m_delegate->avatarModifyWithImage(image);
    });
}
