/*
 * A fixed 90 by 90 tile that takes keyboard focus, shows an image aspect-fit in an inner label and
 * reports activation as a clicked signal carrying its tag. The original image is kept, so each
 * resize rescales from it rather than from the shown pixmap. A left release inside the tile and a
 * plain Return, Enter or Space emit the same signal.
 */
#include "VRDImaqCollectionCell.h"

#include "KeyboardFocus.h"

#include <QKeyEvent>
#include <QMouseEvent>

VRDImaqCollectionCell::VRDImaqCollectionCell(QWidget *parent)
    : QWidget(parent)
    , m_imgView(new QLabel(this))
{
    m_imgView->setAlignment(Qt::AlignCenter);
    m_imgView->setStyleSheet(QStringLiteral("background: transparent; border-radius: 5px;"));
    setFixedSize(90, 90);
    setFocusPolicy(Qt::StrongFocus);
    setProperty(KeyboardFocus::RingProperty, true);
}

void VRDImaqCollectionCell::setImage(const QImage &image)
{
    m_image = image;
    m_imgView->setPixmap(image.isNull() ? QPixmap()
                                        : QPixmap::fromImage(image.scaled(m_imgView->size(), Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation)));
}

void VRDImaqCollectionCell::resizeEvent(QResizeEvent *)
{
    // With a 5-pixel inset on each side, the 90 by 90 tile gives an 80 by 80 view.
    m_imgView->setGeometry(5, 5, width() - 10, height() - 10);
    // Rescales to the new view size.
    if (!m_image.isNull())
        setImage(m_image);
}

void VRDImaqCollectionCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_tag);
}

void VRDImaqCollectionCell::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag still counts as plain, so keypad Enter activates. Any other modifier passes
    // the key on.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && !event->isAutoRepeat()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit clicked(m_tag);
        return;
    }
    QWidget::keyPressEvent(event);
}
