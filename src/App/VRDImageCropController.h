#pragma once

#include "ViewController.h"

#include <QImage>

class ImageCropperView;

class VRDImageCropperDelegate
{
public:
    virtual ~VRDImageCropperDelegate() = default;
    virtual void imageCroperDoneWithImg(const QImage &image) = 0;
    virtual void imageCroperCancelCrop() {}
};

// Crops an image to a square. The caller sets the image and the delegate and pushes the
// screen; Done and Cancel pop it and tell the delegate.
class VRDImageCropController : public ViewController
{
    Q_OBJECT
public:
    explicit VRDImageCropController(QWidget *parent = nullptr);

    VRDImageCropperDelegate *delegate() const { return m_delegate; }
    // Not owned; it must outlive the screen or be cleared.
    void setDelegate(VRDImageCropperDelegate *delegate) { m_delegate = delegate; }
    QImage image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }
    ImageCropperView *imageCropper() const { return m_imageCropper; }
    bool navigationBarHidden() const { return m_navigationBarHidden; }

    void cancelCrop();
    void doneCrop();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    VRDImageCropperDelegate *m_delegate = nullptr;
    QImage m_image;
    ImageCropperView *m_imageCropper = nullptr;
    bool m_navigationBarHidden = false;
};
