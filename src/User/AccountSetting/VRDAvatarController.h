/*
 * Declares the avatar screen and the delegate it tells about a finished upload. The delegate's one
 * hook has an empty default body, so an implementer overrides only what it uses. The controller
 * keeps a non-owning delegate pointer, the username the upload is sent under, the starting image,
 * the image currently shown, and the three widgets its constructor builds.
 */
#pragma once

#include "VRDImageCropController.h"

class QLabel;
class QPushButton;

class VRDAvatarModifyDelegate
{
public:
    virtual ~VRDAvatarModifyDelegate() = default;
    virtual void avatarModifyWithImage(const QImage &) {}
};

// Picks, crops and uploads an avatar. Nothing opens it yet; an opener sets username (the
// upload needs it) and avatarImage.
class VRDAvatarController : public ViewController, public VRDImageCropperDelegate
{
    Q_OBJECT
public:
    explicit VRDAvatarController(QWidget *parent = nullptr);

    VRDAvatarModifyDelegate *delegate() const { return m_delegate; }
    void setDelegate(VRDAvatarModifyDelegate *delegate) { m_delegate = delegate; }
    QString username() const { return m_username; }
    void setUsername(const QString &name) { m_username = name; }
    QImage avatarImage() const { return m_avatarImage; }
    void setAvatarImage(const QImage &image) { m_avatarImage = image; }
    QLabel *avatarView() const { return m_avatarView; }
    QPushButton *avatarGetBtn() const { return m_avatarGetBtn; }
    QPushButton *avatarUploadBtn() const { return m_avatarUploadBtn; }

    void getAvatarImage();
    void uploadAvatar();
    // A picked image: shown, the upload offered, then cropped.
    void imagePickerDidFinish(const QImage &image);
    void imageSelected(const QImage &image);
    void imageSelectionCancelled() {}
    void imageCroperDoneWithImg(const QImage &image) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void showImage(const QImage &image);

    // Not owned, and only checked for null before the upload completion calls it, so a delegate
    // set here has to outlive any pending upload.
    VRDAvatarModifyDelegate *m_delegate = nullptr;
    QString m_username;
    QImage m_avatarImage;
    // The image currently in the view, which uploadAvatar sends. It is kept apart from
    // m_avatarImage, which only seeds the view.
    QImage m_shown;
    QLabel *m_avatarView;
    QPushButton *m_avatarGetBtn;
    QPushButton *m_avatarUploadBtn;
};
