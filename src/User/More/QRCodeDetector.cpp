/*
 * Reads a barcode from a still image: it converts the image to 8-bit grayscale and passes it to
 * ZXing with the requested formats and a local-average binarizer. A null image or an invalid
 * result gives no value.
 */
#include "QRCodeDetector.h"

#include <ZXing/ReadBarcode.h>

std::optional<QString> QRCodeDetector::detectImage(const QImage &image)
{
    return detectImage(image, ZXing::BarcodeFormat::None); // None: every format
}

std::optional<QString> QRCodeDetector::detectImage(const QImage &image, ZXing::BarcodeFormats formats)
{
    if (image.isNull())
        return std::nullopt;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setBinarizer(ZXing::Binarizer::LocalAverage); // the hybrid, local-threshold method
    // The stride is passed explicitly because Qt pads each scanline to a 4-byte boundary, so width
    // and row length can differ.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return QString::fromStdString(result.text());
}
