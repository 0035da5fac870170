/*
 * Runs the personal-center tab: a header with the avatar, nickname and a profile button, four menu
 * rows in two sections, and a logout button. Each time the screen appears it hides the bar, locks
 * itself and fetches the profile on a detached thread. getPersonOver then unlocks it and either
 * shows the profile, toasts a network failure, or drops the token and asks the user to log in
 * again. The avatar is picked, cropped and then uploaded in the background. Unread-count
 * notifications and logout both go through setBadge, which keeps the tab badge and the messages
 * row in step.
 */
#include "UserCenterViewController.h"

#include "AccountSettingController.h"
#include "ActionSheet.h"
#include "AppDelegate.h"
#include "Assets.h"
#include "BadgeCell.h"
#include "Dispatch.h"
#include "ImageCache.h"
#include "ImagePickerController.h"
#include "KeyWindow.h"
#include "MediaPicker.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Person.h"
#include "ProgressHUD.h"
#include "PushKit.h"
#include "SocialLoginKit.h"
#include "Storyboard.h"
#include "TabBarController.h"
#include "UIKitVRDAddition.h"
#include "MoneyGetViewController.h"
#include "VRDAddition.h"
#include "VRDCustomColor.h"
#include "VRDHelper.h"
#include "VRDHelperPermission.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDMessageController.h"
#include "VRDMessageManager.h"
#include "VRDParser.h"
#include "VRDUserManager.h"
#include "PlainLabel.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <thread>

namespace {

// Looks texts up in the "Localizable" translation context rather than the class context that tr()
// would use.
QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

// A single picker hook for the whole process, kept in a function-local static. setImagePicker
// replaces it; while it is empty, chooseImage falls back to pickImageFile.
UserCenterViewController::ImagePicker &imagePicker()
{
    static UserCenterViewController::ImagePicker picker;
    return picker;
}

// Hands the photo on and closes the camera picker; lives as long as the picker.
class CameraPickerDelegate : public QObject, public ImagePickerControllerDelegate
{
public:
    // Parented to the picker, so it is destroyed with it; it installs itself as the picker's
    // delegate.
    CameraPickerDelegate(ImagePickerController *picker, std::function<void(const QImage &)> done)
        : QObject(picker)
        , m_done(std::move(done))
    {
        picker->setDelegate(this);
    }
    void imagePickerController(ImagePickerController *picker, const QImage &originalImage) override
    {
        // The picker is dismissed before the photo is handed on.
        picker->dismissViewController(true);
        m_done(originalImage);
    }

private:
    std::function<void(const QImage &)> m_done;
};

// The camera picker for "拍照"; the desktop has no photo library, so the album is a picture
// file, picked as a task's photos are.
void pickImageFile(ViewController *host, UserCenterViewController::PickerSource source,
                   std::function<void(const QImage &)> done)
{
    // For the camera, the function returns at once; the photo arrives later through
    // CameraPickerDelegate.
    if (source == UserCenterViewController::Camera) {
        auto *picker = new ImagePickerController;
        new CameraPickerDelegate(picker, std::move(done));
        host->presentViewController(picker, true);
        return;
    }
    // Only the first chosen file is used; value(0) yields an empty string when nothing was chosen.
    const QString file = MediaPicker::pick(host, MediaPicker::Images).value(0);
    if (file.isEmpty())
        return; // cancelled
    QImage image(file);
    // An unreadable file is logged by its bare name, and the null image is still passed on;
    // chooseImage's wrapper drops null images.
    if (image.isNull())
        VRDLogError(QStringLiteral("not an image: %1").arg(QFileInfo(file).fileName())); // no folder of the worker's
    done(image);
}

// Social-login platform codes by the account store's thirdPartyType.
int socialPlatform(qint64 thirdPartyType)
{
    // 2 maps to SinaWeibo and 1 to WeChat; every other value, 0 included, maps to QQ.
    switch (thirdPartyType) {
    case 2:
        return SocialLoginKit::SinaWeibo;
    case 1:
        return SocialLoginKit::WeChat;
    default:
        return SocialLoginKit::QQ;
    }
}

// False when no user is logged in.
bool isSocialAccount()
{
    const auto user = VRDUserManager::sharedManager().currentUser();
    return user && user->thirdPartyLogin;
}

} // namespace

UserCenterViewController::UserCenterViewController(QWidget *parent)
    : ViewController(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("userCenterHeader"));
    header->setStyleSheet(QStringLiteral("#userCenterHeader { background: %1; }")
                              .arg(VRDCustomColor::vrdBarTintColor().name()));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 30, 0, 20);
    m_imagePerson = new QLabel(header);
    m_imagePerson->setFixedSize(80, 80);
    m_imagePerson->setScaledContents(true);
    m_imagePerson->setCursor(Qt::PointingHandCursor);
    auto *avatarButton = new QPushButton(header);
    avatarButton->setFlat(true);
    avatarButton->setFixedSize(80, 80);
    avatarButton->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    avatarButton->setObjectName(QStringLiteral("avatarButton"));
    connect(avatarButton, &QPushButton::clicked, this, [this] { goAvatarModify(); });
    auto *avatarBox = new QWidget(header);
    avatarBox->setFixedSize(80, 80);
    // The button is reparented into the box after the label, so it lies on top and takes the
    // clicks aimed at the picture.
    m_imagePerson->setParent(avatarBox);
    avatarButton->setParent(avatarBox);
    headerLayout->addWidget(avatarBox, 0, Qt::AlignHCenter);
    m_labelNickName = new PlainLabel(header);
    m_labelNickName->setAlignment(Qt::AlignCenter);
    m_labelNickName->setStyleSheet(QStringLiteral("color: white; font-size: 16px;"));
    headerLayout->addWidget(m_labelNickName);
    auto *modify = new QPushButton(tr("个人信息"), header);
    modify->setObjectName(QStringLiteral("modifyButton"));
    modify->setFlat(true);
    modify->setStyleSheet(QStringLiteral("color: white;"));
    connect(modify, &QPushButton::clicked, this, [this] { jumpToAccountSetting(); });
    headerLayout->addWidget(modify, 0, Qt::AlignHCenter);
    layout->addWidget(header);

    m_table = new QScrollArea(this);
    // Tab goes to the rows themselves; the area would be a stop with nothing to show for it.
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setWidgetResizable(true);
    m_table->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_table, 1);

    // The tab shows the unread count from the start, before the screen was first opened:
    // what the store already holds, then what it announces (from any thread).
    QPointer<UserCenterViewController> self(this);
    NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("VRDNoReadChangeNotification"), [self](const Notification &n) {
            const QVariantMap info = n.userInfo;
            // The hop to the main thread happens before the QPointer is checked, since the screen
            // may be destroyed in between.
            Dispatch::async_main([self, info] {
                if (self)
                    self->updateBadge(info);
            });
        });
    // The seed uses the same "count" key a notification carries. The cells do not exist yet, so
    // only the tab badge changes here.
    updateBadge({{QStringLiteral("count"), VRDMessageManager::sharedManager().noReadCount()}});
}

UserCenterViewController::~UserCenterViewController()
{
    // Both the unread observer and the login observer from viewDidLoad were added with this screen
    // as their owner.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void UserCenterViewController::setImagePicker(ImagePicker picker)
{
    // Being static, the hook is replaced for every instance, including screens already open.
    imagePicker() = std::move(picker);
}

BadgeCell *UserCenterViewController::cell(int section, int row) const
{
    // Cells are stored section by section, two to a section, so section 1, row 1 is index 3.
    // value() returns null for an index with no cell, as happens before viewDidLoad.
    return m_cells.value(section * 2 + row);
}

void UserCenterViewController::viewDidLoad()
{
    setTitle(tr("个人中心"));
    // Titles and icons pair up by index, and each list needs exactly two entries, because the row
    // loop reads rows 0 and 1.
    m_section1arrayTitle = {localized("绑定支付宝"), localized("我的余额")};
    m_section1imageNameArr = {QStringLiteral("icon_usercenter_alipay"), QStringLiteral("icon_usercenter_mymoney")};
    m_section2arrayTitle = {localized("绑定手机号"), localized("我的消息")};
    m_section2imageNameArr = {QStringLiteral("icon_usercenter_phone"), QStringLiteral("icon_usercenter_mymessage")};

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("userCenterTable"));
    content->setStyleSheet(QStringLiteral("#userCenterTable { background: rgb(247, 247, 247); }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<QPair<QStringList, QStringList>> sections{{m_section1arrayTitle, m_section1imageNameArr},
                                                          {m_section2arrayTitle, m_section2imageNameArr}};
    for (int section = 0; section < sections.size(); ++section) {
        column->addSpacing(15);
        for (int row = 0; row < 2; ++row) {
            auto *badgeCell = new BadgeCell(content);
            badgeCell->setFixedHeight(45);
            badgeCell->setText(sections.at(section).first.at(row));
            badgeCell->setImage(Assets::imageNamed(sections.at(section).second.at(row)));
            badgeCell->setAccessoryImage(Assets::imageNamed(QStringLiteral("icon_tableViewCell_accessoryView")));
            connect(badgeCell, &BadgeCell::clicked, this, [this, section, row] { didSelectRow(section, row); });
            column->addWidget(badgeCell);
            // Cells are appended in the order that cell() indexes.
            m_cells.append(badgeCell);
        }
    }

    // The logout button, 10 points below the middle of what is left under the menu.
    auto *footer = new QWidget(content);
    footer->setMinimumHeight(80);
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 20, 0, 0);
    m_logoutButton = new QPushButton(tr("退出登录"), footer);
    m_logoutButton->setFixedHeight(45);
    VRDAddition::customAppearance(m_logoutButton, 2);
    m_logoutButton->setStyleSheet(m_logoutButton->styleSheet()
                                  + QStringLiteral("QPushButton { font-size: 16px; border: 0.5px solid %1; }")
                                        .arg(VRDCustomColor::vrdTableCellSeparatorGrayColor().name()));
    connect(m_logoutButton, &QPushButton::clicked, this, [this] { actionLogout(); });
    footerLayout->addWidget(m_logoutButton, 0, Qt::AlignVCenter);
    column->addWidget(footer, 1);
    m_table->setWidget(content);
    // Tab goes down the screen: the header, the rows, then 退出登录.
    QWidget *previous = findChild<QPushButton *>(QStringLiteral("modifyButton"));
    QWidget::setTabOrder(findChild<QPushButton *>(QStringLiteral("avatarButton")), previous);
    for (QWidget *next : std::as_const(m_cells)) {
        QWidget::setTabOrder(previous, next);
        previous = next;
    }
    QWidget::setTabOrder(previous, m_logoutButton);
    // Taller screens show the whole menu without scrolling.
    if (KeyWindow::screenSize().height() > 480)
        m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto &center = NotificationCenter::defaultCenter();
    QPointer<UserCenterViewController> self(this);
    // A login elsewhere makes this screen fetch the profile again, with a HUD shown.
    center.addObserver(this, QStringLiteral("VRDUserDidLogin"), [self](const Notification &) {
        Dispatch::async_main([self] {
            if (self)
                self->userDidLogin();
        });
    });
    // Now that the cells exist, the badge the constructor set earlier can reach the messages row.
    reloadMessageRow();
}

void UserCenterViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // The mask is rebuilt from the label's current rect after the base resize, so the avatar stays
    // a circle.
    roundAvatar();
}

void UserCenterViewController::roundAvatar()
{
    m_imagePerson->setMask(QRegion(m_imagePerson->rect(), QRegion::Ellipse));
}

void UserCenterViewController::viewWillAppear(bool animated)
{
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
    // Disabled and covered by the HUD until getPersonOver enables it again; every appearance
    // fetches the profile anew.
    setEnabled(false);
    ProgressHUD::show(QString(), ProgressHUD::MaskNone);
    getPerson();
}

void UserCenterViewController::viewWillDisappear(bool animated)
{
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(false, animated);
    // The HUD is hidden even if the fetch is still out; its reply will find the screen enabled or
    // gone.
    ProgressHUD::hide();
}

void UserCenterViewController::getPerson()
{
    QPointer<UserCenterViewController> self(this);
    Dispatch::detached([self] {
        const QString reply = VRDInterface().personGet();
        // Handed over, not waited for: this thread never blocks on the main loop, which may be gone.
        Dispatch::async_main([self, reply] {
            if (self)
                self->getPersonOver(reply);
        });
    });
}

void UserCenterViewController::getPersonOver(const QString &reply)
{
    setEnabled(true);
    ProgressHUD::hide();
    const std::shared_ptr<Person> person = VRDParser::parserPerson(reply);
    // Only a parsed profile without an error replaces m_person.
    if (person && !person->hasError()) {
        m_person = person;
        refreshPersonInfoView();
        return;
    }
    // On a failed parse or a network error, the raw reply is toasted and any earlier profile stays
    // shown.
    if (!person || person->networkErr()) {
        VRDAddition::showToastWithInformation(this, reply);
        return;
    }
    // Refused (an expired token, say): the token goes and the worker logs in again.
    VRDLogError(QStringLiteral("profile refused: %1").arg(person->errorDescription()));
    // Any other error clears the stored token; closing the alert pops this screen.
    AppDelegate::shared().setAuthorizeInfo(nullptr);
    auto *alert = new AlertView(tr("请重新登录"), QString(), nullptr, localized("确定"));
    alert->setTag(TagLoginAgain);
    QPointer<UserCenterViewController> self(this);
    alert->showWithCompletionBlock([self](AlertView *, int) {
        if (self)
            self->actionBack();
    });
}

void UserCenterViewController::refreshPersonInfoView()
{
    if (!m_person)
        return;
    m_labelNickName->setText(m_person->nickName());
    m_labelNickName->setProperty("tag", 8888);
    // After an upload, the new picture serves as the placeholder while the URL loads, so the old
    // avatar does not come back in the meantime.
    const QImage placeholder = m_modifyedAvatar.isNull() ? Assets::imageNamed(QStringLiteral("ic_avatar"))
                                                         : m_modifyedAvatar;
    ImageCache::setImageWithURL(m_imagePerson, QUrl(m_person->avatar()), placeholder, ImageCache::RefreshCached);
    roundAvatar();
}

void UserCenterViewController::jumpToAccountSetting()
{
    // Needs a profile that loaded without error.
    if (!m_person || m_person->hasError())
        return;
    auto *screen = qobject_cast<AccountSettingController *>(
        Storyboard::instantiate(QStringLiteral("AccountSetting"), QStringLiteral("AccountSettingController")));
    // qobject_cast yields null when the storyboard gives nothing or a screen of another type.
    if (!screen)
        return;
    screen->setPerson(m_person);
    screen->setHidesBottomBarWhenPushed(true);
    pushScreen(screen);
}

void UserCenterViewController::pushScreen(ViewController *screen)
{
    // A null screen is ignored. Without a navigation controller the screen is deleted rather than
    // left unowned.
    if (!screen)
        return;
    if (NavigationController *nav = navigationController())
        nav->pushViewController(screen, true);
    else
        delete screen;
}

void UserCenterViewController::openPhoneBinding()
{
    pushScreen(AccountSettingController::phoneBindingScreen(m_person));
}

void UserCenterViewController::didSelectRow(int section, int row)
{
    // Section 0, row 0 needs a valid phone first; otherwise an alert opens phone binding when it
    // closes.
    if (section == 0 && row == 0) {
        const QString phone = m_person ? m_person->phone() : QString();
        if (!VRDAddition::isValidatePhone(phone)) {
            auto *alert = new AlertView(tr("请先绑定手机号"), QString(), nullptr, localized("确定"));
            alert->setTag(TagBindPhoneFirst);
            QPointer<UserCenterViewController> self(this);
            alert->showWithCompletionBlock([self](AlertView *, int) {
                if (self)
                    self->openPhoneBinding();
            });
            return;
        }
        pushScreen(AccountSettingController::cashAccountScreen(phone, m_person->cardInfo()));
    } else if (section == 0) {
        // The balance screen is built only if it is registered, and it receives the current
        // profile.
        ViewController *screen = Storyboard::contains(QStringLiteral("MyMoney"), QStringLiteral("MoneyGetViewController"))
            ? Storyboard::instantiate(QStringLiteral("MyMoney"), QStringLiteral("MoneyGetViewController"))
            : nullptr;
        if (auto *balance = qobject_cast<MoneyGetViewController *>(screen))
            balance->setPerson(m_person);
        pushScreen(screen);
    } else if (row == 0) {
        openPhoneBinding();
    } else {
        pushScreen(Storyboard::instantiate(QStringLiteral("Main"), QStringLiteral("VRDMessageController")));
    }
}

void UserCenterViewController::goAvatarModify()
{
    // Social-login accounts go to account settings instead of picking a picture.
    if (isSocialAccount()) {
        jumpToAccountSetting();
        return;
    }
    chooseImage(this, [this](const QImage &image) { imagePickerDidFinish(image); });
}

void UserCenterViewController::chooseImage(ViewController *host, std::function<void(const QImage &)> done)
{
    // If the host is destroyed before a choice completes, nothing opens and no result is
    // delivered; null images are dropped as well.
    QPointer<ViewController> guard(host);
    auto picked = [guard, done = std::move(done)](const QImage &image) {
        if (guard && !image.isNull())
            done(image);
    };
    auto open = [guard, picked](PickerSource source) {
        if (!guard)
            return;
        // An installed hook takes precedence over the file and camera fallback.
        if (imagePicker())
            imagePicker()(guard, source, picked);
        else
            pickImageFile(guard, source, picked);
    };
    auto *sheet = new ActionSheet(QString(), nullptr, localized("取消"), localized("相册"), {localized("拍照")});
    sheet->showWithCompletionBlock([open](AlertView *alert, int index) {
        const auto *choices = static_cast<ActionSheet *>(alert);
        // The destructive index means the library and any other non-cancel index means the camera;
        // cancel opens nothing.
        const bool library = index == choices->destructiveButtonIndex();
        const bool camera = !library && index != choices->cancelButtonIndex();
        // The choice is handled once the sheet has gone.
        Dispatch::async_main([open, library, camera] {
            if (library) {
                open(PhotoLibrary);
            } else if (camera) {
                // The camera opens only once permission is granted; a denial goes to the default
                // handler.
                Permission::requestCameraPermission([open](bool granted) {
                    if (granted)
                        open(Camera);
                    else
                        Permission::defaultHandleCameraPermissionDenied();
                });
            }
        });
    });
}

QByteArray UserCenterViewController::jpegData(const QImage &image, int quality)
{
    // Encodes to JPEG in memory. quality follows QImage::save: 0 to 100, with 0 giving the
    // smallest file.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return data;
}

void UserCenterViewController::imagePickerDidFinish(const QImage &image)
{
    auto *crop = new VRDImageCropController;
    // The picked image is re-encoded at quality 0 before cropping, so the crop works on that copy.
    crop->setImage(QImage::fromData(jpegData(image, 0), "JPEG"));
    crop->setDelegate(this);
    pushScreen(crop);
}

void UserCenterViewController::imageCroperDoneWithImg(const QImage &image)
{
    ProgressHUD::show(tr("头像上传中"), ProgressHUD::MaskBlack);
    // The upload also encodes at quality 0, and the reply is handled only while the screen exists.
    uploadAvatar(this, m_person ? m_person->userName() : QString(), image, 0, [this](const QByteArray &jpeg) {
        // Runs only after a successful upload; the uploaded bytes become both the shown avatar and
        // the placeholder for later refreshes.
        m_modifyedAvatar = QImage::fromData(jpeg, "JPEG");
        m_imagePerson->setPixmap(QPixmap::fromImage(m_modifyedAvatar));
        refreshPersonInfoView();
    });
}

void UserCenterViewController::uploadAvatar(QObject *context, const QString &account, const QImage &image,
                                            int quality, std::function<void(const QByteArray &)> done)
{
    // An existing HUD, such as "头像上传中" from imageCroperDoneWithImg, is kept rather than replaced.
    if (!ProgressHUD::current())
        ProgressHUD::show(QString(), ProgressHUD::MaskBlack);
    QPointer<QObject> guard(context);
    Dispatch::async_global([guard, account, image, quality, done = std::move(done)] {
        const QByteArray jpeg = jpegData(image, quality);
        const VRDErrorInfo result = VRDInterface().saveAvatar(account, jpeg);
        Dispatch::async_main([guard, done, jpeg, result] {
            // On an error the HUD shows it and done is never called. On success the HUD hides, and
            // done runs only while context still exists.
            if (result.hasError()) {
                VRDLogError(QStringLiteral("avatar upload failed: %1").arg(result.errorDescription()));
                ProgressHUD::showError(result.errorDescription());
                return;
            }
            ProgressHUD::hide();
            if (guard)
                done(jpeg);
        });
    });
}

void UserCenterViewController::actionLogout()
{
    auto *alert = new AlertView(QString(), tr("确定退出云穗集？"), nullptr, localized("取消"), {localized("确定")});
    alert->setTag(TagLogout);
    // Cancel is the preferred button; any other button logs out.
    alert->setPreferredButtonIndex(alert->cancelButtonIndex());
    QPointer<UserCenterViewController> self(this);
    alert->showWithCompletionBlock([self](AlertView *a, int index) {
        if (self && index != a->cancelButtonIndex())
            self->logoutUser();
    });
}

void UserCenterViewController::logoutUser()
{
    auto &users = VRDUserManager::sharedManager();
    const auto user = users.currentUser();
    if (user) {
        VRDLogInfo(QStringLiteral("用户%1 - %2退出登录").arg(user->userId, user->username));
        // Social logins also revoke the platform's authorization.
        if (user->thirdPartyLogin)
            SocialLoginKit::shared().cancelAuthorize(socialPlatform(user->thirdPartyType));
    }
    users.logoutCurrentUser();
    VRDMessageManager::sharedManager().removeAllMessage();
    // Clears the tab badge and, through setBadge, the messages row.
    setBadge(QString());
    // Push tags are reset to the build version alone.
    PushKit::shared().setTags({VRDHelper::buildVersion()}, QString());
    // The screen is popped before the logout is announced.
    actionBack();
    NotificationCenter::defaultCenter().post(QStringLiteral("VRDUserLogout"));
}

void UserCenterViewController::actionBack()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}

void UserCenterViewController::userDidLogin()
{
    ProgressHUD::show(tr("加载中"), ProgressHUD::MaskNone);
    getPerson();
}

void UserCenterViewController::updateBadge(const QVariantMap &userInfo)
{
    // A missing or non-numeric count reads as 0. Any count below 1 clears the badge; 3 shows "3".
    const int count = userInfo.value(QStringLiteral("count")).toInt();
    setBadge(count < 1 ? QString() : QString::number(count));
}

void UserCenterViewController::setBadge(const QString &value)
{
    TabBarItem item = tabBarItem();
    item.badgeValue = value;
    setTabBarItem(item);
    reloadMessageRow();
}

void UserCenterViewController::reloadMessageRow()
{
    // Null before viewDidLoad has built the cells, in which case only the tab badge holds the
    // value.
    if (BadgeCell *messages = cell(1, 1))
        messages->setBadgeValue(tabBarItem().badgeValue);
}

void registerUserCenterScreens()
{
    // The message controller is registered under "Main", the storyboard and name didSelectRow uses
    // to open it.
    Storyboard::registerScreen(QStringLiteral("User"), QStringLiteral("UserCenterViewController"),
                               [] { return new UserCenterViewController; });
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("VRDMessageController"),
                               [] { return new VRDMessageController; });
}
