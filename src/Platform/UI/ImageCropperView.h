#pragma once

#include <QImage>
#include <QWidget>

class CropFrameMask;
class QLabel;

// Shows an image fitted into a maximum size with a square frame the user moves (drag) and
// sizes (wheel); gives the part of the image inside the frame, at the image's resolution.
class ImageCropperView : public QWidget
{
    Q_OBJECT
public:
    ImageCropperView(const QImage &image, const QSize &maxSize, QWidget *parent = nullptr);

    QLabel *imageView() const { return m_imageView; }
    // In image pixels; always a square inside the image.
    QRect cropRect() const { return m_crop; }
    void setCropRect(const QRect &rect);
    QImage croppedImage() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QRectF toView(const QRect &imageRect) const;

    QImage m_image;
    QLabel *m_imageView;
    CropFrameMask *m_mask = nullptr;
    double m_scale = 1.0; // view pixels per image pixel
    QRect m_crop;
    QPointF m_lastPos;
};
