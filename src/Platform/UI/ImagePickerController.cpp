/*
 * Builds the picker's widgets and camera pipeline in viewDidLoad. A capture session joins the
 * default camera, an image capture and a video sink whose frames are scaled into the preview
 * label. The shutter calls takePicture, which disables the shutter until the capture reports an
 * image or an error. A captured image goes to the delegate. Cancel goes to the delegate, or
 * dismisses the picker when there is none. The camera stops when the view is about to disappear,
 * and again on destruction.
 */
#include "ImagePickerController.h"

#include "VRDLog.h"

#include <QCamera>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController *picker)
{
    // The default cancel only dismisses the picker, animated.
    picker->dismissViewController(true);
}

ImagePickerController::ImagePickerController(QWidget *parent)
    : ViewController(parent)
{
}

ImagePickerController::~ImagePickerController()
{
    if (m_camera)
        m_camera->stop();
}

bool ImagePickerController::isCameraAvailable()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

void ImagePickerController::viewDidLoad()
{
    m_preview = new QLabel(this);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("background: black;"));
    // Button labels are looked up in the Localizable translation context.
    m_shutter = new QPushButton(QCoreApplication::translate("Localizable", "拍照"), this);
    auto *cancel = new QPushButton(QCoreApplication::translate("Localizable", "取消"), this);
    setCancelButton(cancel);
    auto *row = new QHBoxLayout;
    row->addWidget(cancel);
    row->addWidget(m_shutter);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_preview, 1);
    layout->addLayout(row);
    connect(m_shutter, &QPushButton::clicked, this, [this] { takePicture(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Without a delegate, cancel does what the delegate's default does.
        if (m_delegate)
            m_delegate->imagePickerControllerDidCancel(this);
        else
            dismissViewController(true);
    });

    m_session = new QMediaCaptureSession(this);
    m_camera = new QCamera(QMediaDevices::defaultVideoInput(), this);
    m_capture = new QImageCapture(this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setImageCapture(m_capture);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        // A frame that does not convert leaves the last preview in place.
        const QImage image = frame.toImage();
        if (!image.isNull())
            m_preview->setPixmap(QPixmap::fromImage(image.scaled(m_preview->size(), Qt::KeepAspectRatio)));
    });
    connect(m_capture, &QImageCapture::imageCaptured, this, [this](int, const QImage &image) {
        // The shutter is re-enabled on both outcomes, undoing takePicture's disable.
        m_shutter->setEnabled(true);
        if (m_delegate)
            m_delegate->imagePickerController(this, image);
    });
    // A failed capture is only logged; the delegate hears nothing.
    connect(m_capture, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString &error) {
        m_shutter->setEnabled(true);
        VRDLogError(QStringLiteral("camera capture failed: %1").arg(error));
    });
    connect(m_camera, &QCamera::errorOccurred, this, [](QCamera::Error, const QString &error) {
        VRDLogError(QStringLiteral("camera failed: %1").arg(error));
    });
    m_camera->start();
}

void ImagePickerController::takePicture()
{
    // Presses before viewDidLoad, or while the capture is not ready, do nothing.
    if (!m_capture || !m_capture->isReadyForCapture())
        return;
    // The shutter stays disabled until imageCaptured or errorOccurred turns it back on.
    m_shutter->setEnabled(false);
    m_capture->capture();
}

void ImagePickerController::viewWillDisappear(bool)
{
    if (m_camera)
        m_camera->stop();
}
