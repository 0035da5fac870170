#pragma once

#include "AlertView.h"
#include "QRCodeScannerDelegate.h"
#include "ViewController.h"

#include <QDate>
#include <QImage>
#include <QUrl>

class QListWidget;

// The "more" tab: reading a QR code (camera or a picture file), help, about, the version, and
// rows leading to the upload screens, the settings and the feedback form. A decoded text is
// only shown, with an offer to copy it.
class VRDMoreViewController : public ViewController, public AlertViewDelegate, public QRCodeScannerDelegate
{
    Q_OBJECT
public:
    static constexpr int ResultAlertTag = 999;

    explicit VRDMoreViewController(QWidget *parent = nullptr);

    QString qrcodeText() const { return m_qrcodeText; }
    void setQrcodeText(const QString &text) { m_qrcodeText = text; }
    QListWidget *tableView() const { return m_tableView; }

    void tableView_didSelectRowAtIndexPath(int section, int row);
    // A picture was chosen (the picker is gone already).
    void imagePickerController(const QImage &image);
    void handleDetectText();

    // The about page for a day.
    static QUrl aboutUrl(const QDate &today);
    static QUrl helpUrl();

    // AlertViewDelegate: the action sheet and the result alert.
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    // QRCodeScannerDelegate
    void qrcodeScanner(QRCodeScannerController *scanner, const QString &text) override;
    void qrcodeScannerCanceled(QRCodeScannerController *scanner) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void openScanner();
    void openPicker();
    void dismissScanner(QRCodeScannerController *scanner);
    void performSegue(const QString &identifier);
    // title: the screen's; defaultTitle: shown until the document gives one, also when it fails.
    void pushWebPage(const QUrl &url, const QString &title, const QString &defaultTitle = QString());

    QString m_qrcodeText;
    QListWidget *m_tableView = nullptr;
};

// The "more" tab and the screens reached from it, in the storyboard "Main".
void registerMoreScreens();
