#pragma once

#include "ViewController.h"

#include <QImage>

class ImagePickerController;
class QCamera;
class QImageCapture;
class QLabel;
class QMediaCaptureSession;
class QPushButton;
class QVideoSink;

class ImagePickerControllerDelegate
{
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // The photo as taken; the delegate dismisses the picker when it is done with it.
    virtual void imagePickerController(ImagePickerController *picker, const QImage &originalImage) = 0;
    // By default the picker goes away.
    virtual void imagePickerControllerDidCancel(ImagePickerController *picker);
};

// The camera picker: a live preview, a shutter and a cancel button, over the first camera.
class ImagePickerController : public ViewController
{
    Q_OBJECT
public:
    explicit ImagePickerController(QWidget *parent = nullptr);
    ~ImagePickerController() override;

    static bool isCameraAvailable();

    void setDelegate(ImagePickerControllerDelegate *delegate) { m_delegate = delegate; }
    void takePicture();

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

private:
    ImagePickerControllerDelegate *m_delegate = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QCamera *m_camera = nullptr;
    QImageCapture *m_capture = nullptr;
    QVideoSink *m_sink = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_shutter = nullptr;
};
