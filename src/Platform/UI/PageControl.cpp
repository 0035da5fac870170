/*
 * Draws one dot per page, centred in the widget, and turns a release over a dot into a page
 * change. Sizes, positions and hit areas all come from dotSize() and Spacing, so sizeHint,
 * dotRect, painting and taps agree.
 */
#include "PageControl.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int Spacing = 10;
}

PageControl::PageControl(QWidget *parent)
    : QWidget(parent)
{
}

void PageControl::setNumberOfPages(int pages)
{
    m_pages = qMax(0, pages);
    // Keeps the current page within 0..pages−1; with no pages it is 0.
    m_current = qBound(0, m_current, qMax(0, m_pages - 1));
    updateVisibility();
    updateGeometry();
    update();
}

void PageControl::setCurrentPage(int page)
{
    m_current = qBound(0, page, qMax(0, m_pages - 1));
    update();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    updateVisibility();
}

void PageControl::updateVisibility()
{
    // Acts only while the flag is set; turning the flag off leaves the visibility as it was.
    if (m_hidesForSinglePage)
        setVisible(m_pages > 1);
}

void PageControl::setPageIndicatorImage(const QImage &image)
{
    m_dot = image;
    update();
}

void PageControl::setCurrentPageIndicatorImage(const QImage &image)
{
    m_currentDot = image;
    update();
}

void PageControl::setPageIndicatorColor(const QColor &color)
{
    m_color = color;
    update();
}

void PageControl::setCurrentPageIndicatorColor(const QColor &color)
{
    m_currentColor = color;
    update();
}

QSize PageControl::dotSize() const
{
    // At least 7×7, grown to the larger of the two images.
    QSize size(7, 7);
    for (const QImage &image : {m_dot, m_currentDot})
        size = size.expandedTo(image.size());
    return size;
}

QSize PageControl::sizeHint() const
{
    const QSize dot = dotSize();
    // For example, 3 pages of 7-pixel dots give 3×17−10 = 41, plus 20 of margin, for 61×27.
    return {qMax(0, m_pages * (dot.width() + Spacing) - Spacing) + 2 * Spacing, dot.height() + 2 * Spacing};
}

QRect PageControl::dotRect(int page) const
{
    const QSize dot = dotSize();
    const int total = m_pages * (dot.width() + Spacing) - Spacing;
    // The row is centred, so it starts at a negative x when the widget is narrower than the row.
    const int x = (width() - total) / 2 + page * (dot.width() + Spacing);
    return {QPoint(x, (height() - dot.height()) / 2), dot};
}

void PageControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < m_pages; ++i) {
        const QRect r = dotRect(i);
        const bool current = i == m_current;
        const QImage &image = current ? m_currentDot : m_dot;
        if (!image.isNull()) {
            // Images are drawn at their own size, centred on the dot's rectangle.
            p.drawImage(QRect(QPoint(0, 0), image.size()).translated(r.center() - QRect({}, image.size()).center()),
                        image);
        } else {
            p.setBrush(current ? m_currentColor : m_color);
            p.drawEllipse(r);
        }
    }
}

void PageControl::mouseReleaseEvent(QMouseEvent *event)
{
    const int x = event->position().toPoint().x();
    for (int i = 0; i < m_pages; ++i) {
        // The hit area is widened by half the spacing on each side, so the gaps count too; only x
        // is tested. A tap on the current dot sends no signal.
        const QRect r = dotRect(i).adjusted(-Spacing / 2, 0, Spacing / 2, 0);
        if (x >= r.left() && x <= r.right() && i != m_current) {
            setCurrentPage(i);
            emit valueChanged(i);
            return;
        }
    }
}
