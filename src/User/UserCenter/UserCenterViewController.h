#pragma once

#include "VRDImageCropController.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>

class BadgeCell;
class Person;
class QLabel;
class QPushButton;
class QScrollArea;

// The user-centre tab: avatar and nickname, a menu of four rows (Alipay binding, balance,
// phone binding, messages with the unread badge) and the logout button. It fetches the
// profile on every appearance and after every login, and owns the logout ("VRDUserLogout").
class UserCenterViewController : public ViewController, public VRDImageCropperDelegate
{
    Q_OBJECT
public:
    enum AlertTag { TagLoginAgain = 1000, TagLogout = 1009, TagBindPhoneFirst = 1119 };
    enum PickerSource { PhotoLibrary, Camera };
    // Hands the picked image (a null one when the worker gave up) to done, on the GUI thread.
    using ImagePicker = std::function<void(ViewController *host, PickerSource source,
                                           std::function<void(const QImage &)> done)>;

    explicit UserCenterViewController(QWidget *parent = nullptr);
    ~UserCenterViewController() override;

    // Replaces the file dialog and camera picker the avatar change picks images with (an empty
    // one restores them).
    static void setImagePicker(ImagePicker picker);
    // The album-or-camera sheet, then the picker; done runs only with an image and while the
    // host lives.
    static void chooseImage(ViewController *host, std::function<void(const QImage &)> done);
    // Uploads the image as JPEG of the given quality (0 to 100) behind a HUD that blocks the
    // screen; done gets the JPEG after a success while the context lives, a failure shows in
    // the HUD.
    static void uploadAvatar(QObject *context, const QString &account, const QImage &image, int quality,
                             std::function<void(const QByteArray &jpeg)> done);
    // The image as JPEG of the given quality (0 to 100).
    static QByteArray jpegData(const QImage &image, int quality);

    std::shared_ptr<Person> person() const { return m_person; }
    QLabel *labelNickName() const { return m_labelNickName; }
    QLabel *imagePerson() const { return m_imagePerson; }
    QImage modifyedAvatar() const { return m_modifyedAvatar; }
    QPushButton *logoutButton() const { return m_logoutButton; }
    BadgeCell *cell(int section, int row) const;

    void getPerson();
    void getPersonOver(const QString &reply);
    void refreshPersonInfoView();
    void jumpToAccountSetting();
    void goAvatarModify();
    void actionLogout();
    void logoutUser();
    void actionBack();
    void didSelectRow(int section, int row);
    void imagePickerDidFinish(const QImage &image);
    void imageCroperDoneWithImg(const QImage &image) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void userDidLogin();
    void updateBadge(const QVariantMap &userInfo);
    void setBadge(const QString &value);
    void reloadMessageRow();
    void pushScreen(ViewController *screen);
    void openPhoneBinding();
    void roundAvatar();

    std::shared_ptr<Person> m_person;
    QImage m_modifyedAvatar;
    QLabel *m_labelNickName = nullptr;
    QLabel *m_imagePerson = nullptr;
    QPushButton *m_logoutButton = nullptr;
    QScrollArea *m_table = nullptr;
    QList<BadgeCell *> m_cells; // section-major
    QStringList m_section1arrayTitle, m_section1imageNameArr;
    QStringList m_section2arrayTitle, m_section2imageNameArr;
};

// Registers the user centre in the "User" storyboard and the message list in "Main".
void registerUserCenterScreens();
