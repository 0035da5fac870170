#pragma once

#include "QRCodeScannerDelegate.h"
#include "ViewController.h"

#include <QImage>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <memory>

class QCamera;
class QLabel;
class QMediaCaptureSession;
class QPropertyAnimation;
class QVideoFrame;
class QVideoSink;

// Reads one QR code from the camera. The frames are decoded on a serial queue; the first code
// ends the scan and goes to the delegate on the main thread. Without a camera the denial alert
// shows and the scanner cancels.
class QRCodeScannerController : public ViewController
{
    Q_OBJECT
public:
    explicit QRCodeScannerController(QWidget *parent = nullptr);
    ~QRCodeScannerController() override;

    QRCodeScannerDelegate *delegate() const { return m_delegate; }
    void setDelegate(QRCodeScannerDelegate *delegate) { m_delegate = delegate; }
    QWidget *scannerView() const { return m_scannerView; }
    QLabel *lineView() const { return m_lineView; }
    QMediaCaptureSession *captureSession() const { return m_captureSession.get(); }
    QLabel *videoPreviewLayer() const { return m_videoPreviewLayer; }
    bool hasAddMask() const { return m_hasAddMask; }

    // The back button.
    void cancel();
    // One camera frame: decoded on "CaptureQueue" unless a frame is still being decoded or a
    // code was found already.
    void captureOutput(const QImage &frame);
    void animateLine();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void startCapture();
    void stopCapture();
    void frameArrived(const QVideoFrame &frame);
    void didDetect(const QString &text);
    void viewDidLayoutSubviews();

    QRCodeScannerDelegate *m_delegate = nullptr;
    QWidget *m_scannerView = nullptr;
    QLabel *m_lineView = nullptr;
    QLabel *m_videoPreviewLayer = nullptr;
    std::unique_ptr<QMediaCaptureSession> m_captureSession;
    QCamera *m_camera = nullptr;
    QVideoSink *m_videoSink = nullptr;
    QPropertyAnimation *m_lineAnimation = nullptr;
    bool m_hasAddMask = false;
    QImage m_lastFrame;
    QThreadPool m_captureQueue; // one thread: "CaptureQueue"
    std::atomic_bool m_decoding = false;
    std::atomic_bool m_found = false;
};
