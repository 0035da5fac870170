/*
 * Camera QR scanner. Once permission is granted, a capture session links the default camera to a
 * video sink. Each frame is painted as a dimmed preview, then handed to a one-thread pool for QR
 * decoding. m_decoding drops frames while one is being read, and m_found lets only the first
 * decoded code reach didDetect on the main thread, which stops capture and tells the delegate. The
 * destructor sets m_found, stops capture and waits for the pool, so no queued decode outlives the
 * controller.
 */
#include "QRCodeScannerController.h"

#include "Assets.h"
#include "Dispatch.h"
#include "QRCodeDetector.h"
#include "VRDHelperPermission.h"
#include "VRDLog.h"

#include <QCamera>
#include <QCoreApplication>
#include <QLabel>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVideoFrame>
#include <QToolButton>
#include <QVideoSink>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

constexpr int kWindowSide = 220;

} // namespace

QRCodeScannerController::QRCodeScannerController(QWidget *parent)
    : ViewController(parent)
{
    m_captureQueue.setMaxThreadCount(1);
    m_captureQueue.setObjectName(QStringLiteral("CaptureQueue"));
}

QRCodeScannerController::~QRCodeScannerController()
{
    // Setting m_found first keeps a decode that finishes during teardown from posting a result.
    m_found = true;
    stopCapture();
    // Blocks until any running decode, which uses this, has returned.
    m_captureQueue.waitForDone();
}

void QRCodeScannerController::viewDidLoad()
{
    setTitle(localized("扫描二维码"));
    setLeftBarButtonItem(barButton(Assets::iconNamed(QStringLiteral("icon_navigation_backBtn")),
                                   [this] { cancel(); }, this));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QRCodeScannerController { background: black; }"));

    m_videoPreviewLayer = new QLabel(this);
    m_videoPreviewLayer->setAlignment(Qt::AlignCenter);
    m_scannerView = new QWidget(this);
    m_scannerView->setObjectName(QStringLiteral("scannerView"));
    m_scannerView->setStyleSheet(QStringLiteral("#scannerView { border: 1px solid rgb(118, 198, 73); }"));
    m_scannerView->resize(kWindowSide, kWindowSide);
    m_lineView = new QLabel(m_scannerView);
    m_lineView->setPixmap(QPixmap::fromImage(Assets::imageNamed(QStringLiteral("scan_line"))));
    m_lineView->setScaledContents(true);
    m_lineView->setGeometry(0, 0, 0, 0);

    // The answer may come after the controller is gone; the QPointer turns that case into a no-op.
    Permission::requestCameraPermission([self = QPointer<QRCodeScannerController>(this)](bool granted) {
        if (!self)
            return;
        if (granted)
            self->startCapture();
        else
            Permission::defaultHandleCameraPermissionDenyBlock([self] {
                if (self)
                    self->cancel();
            });
    });
    // Places the scan window and starts the line animation at once, before any frame arrives.
    viewDidLayoutSubviews();
}

void QRCodeScannerController::startCapture()
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        VRDLogError(QStringLiteral("QR scanner: no camera to read from"));
        return;
    }
    // The session is owned by a unique_ptr and stored only after the camera proves usable. On the
    // error return it is freed with the function.
    auto session = std::make_unique<QMediaCaptureSession>();
    m_camera = new QCamera(device, this);
    if (m_camera->error() != QCamera::NoError) {
        VRDLogError(QStringLiteral("QR scanner: camera unusable: %1").arg(m_camera->errorString()));
        delete m_camera;
        m_camera = nullptr;
        return;
    }
    m_videoSink = new QVideoSink(this);
    connect(m_videoSink, &QVideoSink::videoFrameChanged, this, &QRCodeScannerController::frameArrived);
    session->setCamera(m_camera);
    session->setVideoSink(m_videoSink);
    m_captureSession = std::move(session);
    // Relayout now that capture is set up, before the camera starts delivering frames.
    viewDidLayoutSubviews();
    m_camera->start();
}

void QRCodeScannerController::stopCapture()
{
    if (m_camera)
        m_camera->stop();
    // The session is released before the camera and sink it points at are deleted.
    m_captureSession.reset();
    delete m_camera;
    m_camera = nullptr;
    delete m_videoSink;
    m_videoSink = nullptr;
}

void QRCodeScannerController::frameArrived(const QVideoFrame &frame)
{
    if (m_found)
        return;
    m_lastFrame = frame.toImage();
    // The preview, filling the view with the aspect kept, dimmed outside the scan window.
    QPixmap preview = QPixmap::fromImage(m_lastFrame.scaled(size(), Qt::KeepAspectRatioByExpanding));
    {
        QPainter painter(&preview);
        QPainterPath mask;
        // With odd-even filling, the inner scan-window rectangle becomes a hole, so only the area
        // around the window is darkened.
        mask.setFillRule(Qt::OddEvenFill);
        // The label centres the pixmap, so the scan window's view geometry is shifted into pixmap
        // coordinates. Example: a 400×800 view and a 1080×1920 frame give 450×800, so the offset
        // is (25, 0).
        const QPoint offset((preview.width() - width()) / 2, (preview.height() - height()) / 2);
        mask.addRect(QRect(QPoint(), preview.size()));
        mask.addRect(m_scannerView->geometry().translated(offset));
        // 30 % black over everything outside the window.
        painter.fillPath(mask, QColor(0, 0, 0, int(0.3 * 255)));
    }
    m_videoPreviewLayer->setPixmap(preview);
    captureOutput(m_lastFrame);
}

void QRCodeScannerController::captureOutput(const QImage &frame)
{
    // exchange(true) claims the decoder; if it was already claimed, this frame is dropped and the
    // flag stays with the running decode.
    if (m_found || m_decoding.exchange(true))
        return; // a frame is still being read: this one is dropped
    // The frame is captured by value, so the task holds its own reference to the image data while
    // the next frames arrive.
    m_captureQueue.start([this, frame, self = QPointer<QRCodeScannerController>(this)] {
        const std::optional<QString> text = QRCodeDetector::detectImage(frame, ZXing::BarcodeFormat::QRCode);
        // The destructor waits for this queue, so this stays valid here.
        if (text && !m_found.exchange(true)) {
            Dispatch::async_main([self, text = *text] {
                if (self)
                    self->didDetect(text);
            });
        }
        // Cleared on every path, so the next frame can be read when nothing was found.
        m_decoding = false;
    });
}

void QRCodeScannerController::didDetect(const QString &text)
{
    // One code ends the scan.
    stopCapture();
    // Drops the last preview so no frozen frame stays on screen.
    m_videoPreviewLayer->clear();
    m_videoPreviewLayer->hide();
    if (m_delegate)
        m_delegate->qrcodeScanner(this, text);
}

void QRCodeScannerController::cancel()
{
    if (m_delegate)
        m_delegate->qrcodeScannerCanceled(this);
}

void QRCodeScannerController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    if (isViewLoaded())
        viewDidLayoutSubviews();
}

void QRCodeScannerController::viewDidLayoutSubviews()
{
    // Before viewDidLoad the subviews do not exist; a resize then must not touch them.
    if (!m_scannerView)
        return;
    m_videoPreviewLayer->setGeometry(rect());
    // Centred horizontally, a third of the way down. For example, 375×667 puts the window at (77,
    // 149).
    m_scannerView->move((width() - kWindowSide) / 2, (height() - kWindowSide) / 3);
    m_scannerView->raise();
    m_lineView->setGeometry(0, 0, m_scannerView->width(), 1);
    animateLine();
    m_hasAddMask = true; // the preview paints the dimming from now on
}

void QRCodeScannerController::animateLine()
{
    // Created once and restarted on every layout: a 2-second sweep from top to bottom that loops
    // forever.
    if (!m_lineAnimation) {
        m_lineAnimation = new QPropertyAnimation(m_lineView, "pos", this);
        m_lineAnimation->setDuration(2000);
        m_lineAnimation->setLoopCount(-1);
    }
    m_lineAnimation->stop();
    m_lineAnimation->setStartValue(QPoint(0, 0));
    m_lineAnimation->setEndValue(QPoint(0, m_scannerView->height()));
    m_lineAnimation->start();
}
