#pragma once

#include <QImage>
#include <QString>

#include <ZXing/BarcodeFormat.h>

#include <optional>

// Reads a barcode from a still image.
class QRCodeDetector
{
public:
    QRCodeDetector() = delete;

    // The decoded text (possibly empty) of any barcode kind the reader knows; nothing when the
    // image is missing or holds no readable code.
    static std::optional<QString> detectImage(const QImage &image);
    // The same, restricted to some formats (the camera scanner looks for QR codes only).
    static std::optional<QString> detectImage(const QImage &image, ZXing::BarcodeFormats formats);
};
