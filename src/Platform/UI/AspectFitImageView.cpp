#include "AspectFitImageView.h"

#include <QPainter>

AspectFitImageView::AspectFitImageView(QWidget *parent)
    : QWidget(parent)
{
}

void AspectFitImageView::setImage(const QImage &image)
{
    m_image = image;
    m_scaled = QPixmap();
    update();
}

void AspectFitImageView::setPlaceholderText(const QString &text)
{
    m_placeholder = text;
    update();
}

QRect AspectFitImageView::imageRect() const
{
    if (m_image.isNull() || rect().isEmpty())
        return {};
    QRect shown(QPoint(), m_image.size().scaled(size(), Qt::KeepAspectRatio));
    shown.moveCenter(rect().center());
    return shown;
}

void AspectFitImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_image.isNull()) {
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
        return;
    }
    // Scaled when drawn, so the size is the one the view has by then, not the one it had when
    // the image was set.
    const QRect shown = imageRect();
    if (m_scaled.size() != shown.size())
        m_scaled = QPixmap::fromImage(m_image.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.drawPixmap(shown.topLeft(), m_scaled);
}
