/*
 * Lays the titles out in equal rows centred down the view and maps a press, or a drag with the
 * left button, to a row index, emitting it once each time it changes.
 */
#include "SectionIndexView.h"

#include "AppStyle.h"
#include "VRDCustomColor.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kWidth = 22;
constexpr int kFontPixels = 12;
} // namespace

SectionIndexView::SectionIndexView(QWidget *parent)
    : QWidget(parent)
{
    setFont(AppStyle::pixelFont(font(), kFontPixels));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void SectionIndexView::setTitles(const QStringList &titles)
{
    m_titles = titles;
    updateGeometry();
    update();
}

QSize SectionIndexView::sizeHint() const
{
    int width = kWidth;
    for (const QString &title : m_titles)
        width = qMax(width, fontMetrics().horizontalAdvance(title) + 8);
    // Each title needs its font height plus 2; the width fits the widest title plus 8, and is at
    // least 22.
    return {width, int(m_titles.size()) * (fontMetrics().height() + 2)};
}

int SectionIndexView::rowHeight() const
{
    if (m_titles.isEmpty())
        return 0;
    // Rows shrink to fit but never below 1 pixel: 10 titles in 100 pixels with a 14-pixel font
    // height get 10-pixel rows, not 16.
    return qMax(1, qMin(fontMetrics().height() + 2, height() / int(m_titles.size())));
}

QRect SectionIndexView::titleRect(int index) const
{
    if (index < 0 || index >= m_titles.size())
        return {};
    const int row = rowHeight();
    // Half the unused height goes above, so the rows sit centred.
    const int top = (height() - row * int(m_titles.size())) / 2;
    return {0, top + index * row, width(), row};
}

void SectionIndexView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(VRDCustomColor::vrdRedColor());
    for (int i = 0; i < m_titles.size(); ++i)
        p.drawText(titleRect(i), Qt::AlignCenter, m_titles.at(i));
}

void SectionIndexView::touch(int y)
{
    if (m_titles.isEmpty())
        return;
    const int row = rowHeight();
    // The row is at least 1 here, and positions above or below the rows clamp to the first or last
    // title.
    const int index = qBound(0, (y - titleRect(0).top()) / row, int(m_titles.size()) - 1);
    // A drag reports each section once as it passes.
    if (index == m_lastTouched)
        return;
    m_lastTouched = index;
    emit indexTouched(index);
}

void SectionIndexView::mousePressEvent(QMouseEvent *event)
{
    // A new press reports its title even when it is the one last reported.
    m_lastTouched = -1;
    touch(event->position().toPoint().y());
}

void SectionIndexView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        touch(event->position().toPoint().y());
}
