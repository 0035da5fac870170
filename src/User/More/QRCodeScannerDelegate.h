#pragma once

#include <QString>

class QRCodeScannerController;

// Told how a scan ended; both calls are optional.
class QRCodeScannerDelegate
{
public:
    virtual ~QRCodeScannerDelegate() = default;
    virtual void qrcodeScanner(QRCodeScannerController *scanner, const QString &text)
    {
        (void)scanner;
        (void)text;
    }
    virtual void qrcodeScannerCanceled(QRCodeScannerController *scanner) { (void)scanner; }
};
