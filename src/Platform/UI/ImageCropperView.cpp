/*
 * Shows the image scaled into a fixed-size view by one factor, m_scale, and keeps the crop as a
 * square in image pixels. That square is mapped to view pixels only to place the mask's frame. The
 * constructor fits the view and starts with the largest centred square. Every later change, by
 * drag or wheel, goes through setCropRect, which clamps the square into the image and repaints the
 * mask. croppedImage copies that square from the full-resolution image.
 */
#include "ImageCropperView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

// Lies over the image view and dims everything outside the frame.
class CropFrameMask : public QWidget
{
public:
    explicit CropFrameMask(QWidget *cropper)
        : QWidget(cropper)
    {
        // Presses and drags fall through the mask to the cropper under it, which moves the frame.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QRectF frame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QPainterPath outside;
        outside.addRect(rect());
        // The path's default odd-even fill leaves the frame, which lies inside the whole
        // rectangle, unfilled, so only the outside is dimmed.
        outside.addRect(frame);
        p.fillPath(outside, QColor(0, 0, 0, 140));
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(frame);
    }

private:
};

ImageCropperView::ImageCropperView(const QImage &image, const QSize &maxSize, QWidget *parent)
    : QWidget(parent)
    , m_image(image)
    , m_imageView(new QLabel(this))
{
    QSize shown = image.size();
    if (!image.isNull() && maxSize.isValid() && !maxSize.isEmpty())
        shown = image.size().scaled(maxSize, Qt::KeepAspectRatio);
    // A 2000x1000 image in a 500x500 maximum shows at 500x250, so the scale is 0.25. A null image
    // keeps 1.0 rather than dividing by a zero width.
    m_scale = image.isNull() ? 1.0 : double(shown.width()) / image.width();
    setFixedSize(shown);
    m_imageView->setGeometry(QRect(QPoint(0, 0), shown));
    m_imageView->setScaledContents(true);
    m_imageView->setPixmap(QPixmap::fromImage(image));
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mask = new CropFrameMask(this);
    m_mask->setGeometry(rect());
    const int side = qMin(image.width(), image.height());
    // This is the largest centred square: for 2000x1000 the side is 1000, placed at (500, 0).
    setCropRect(QRect((image.width() - side) / 2, (image.height() - side) / 2, side, side));
}

void ImageCropperView::setCropRect(const QRect &rect)
{
    const int maxSide = qMin(m_image.width(), m_image.height());
    // The side is the smaller of the requested width and height, held between 1 and the image's
    // shorter side. For a null image both bounds are 0.
    const int side = qBound(qMin(1, maxSide), qMin(rect.width(), rect.height()), maxSide);
    // The square is then pushed back inside the image without changing its size.
    const int x = qBound(0, rect.x(), m_image.width() - side);
    const int y = qBound(0, rect.y(), m_image.height() - side);
    m_crop = QRect(x, y, side, side);
    m_mask->frame = toView(m_crop);
    m_mask->update();
}

QImage ImageCropperView::croppedImage() const
{
    if (m_image.isNull() || m_crop.isEmpty())
        return {};
    return m_image.copy(m_crop);
}

QRectF ImageCropperView::toView(const QRect &imageRect) const
{
    return {imageRect.x() * m_scale, imageRect.y() * m_scale, imageRect.width() * m_scale,
            imageRect.height() * m_scale};
}

void ImageCropperView::mousePressEvent(QMouseEvent *event)
{
    m_lastPos = event->position();
}

void ImageCropperView::mouseMoveEvent(QMouseEvent *event)
{
    // Drag distance in view pixels is divided by the scale to give image pixels. At 0.25, a
    // 10-pixel drag moves the crop 40, rounded to whole pixels.
    const QPointF delta = (event->position() - m_lastPos) / m_scale;
    m_lastPos = event->position();
    setCropRect(m_crop.translated(delta.toPoint()));
}

void ImageCropperView::wheelEvent(QWheelEvent *event)
{
    // Each wheel step changes the side by a twentieth of the image's shorter side, at least 1.
    // Upward grows the square and anything else shrinks it, centred, before setCropRect clamps it.
    const int step = qMax(1, qMin(m_image.width(), m_image.height()) / 20);
    const int change = event->angleDelta().y() > 0 ? step : -step;
    const QPoint centre = m_crop.center();
    const int side = m_crop.width() + change;
    setCropRect(QRect(centre.x() - side / 2, centre.y() - side / 2, side, side));
}
