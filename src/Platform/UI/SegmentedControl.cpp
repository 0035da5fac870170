#include "SegmentedControl.h"

#include <QMouseEvent>
#include <QPainter>

SegmentedControl::SegmentedControl(const QStringList &titles, QWidget *parent)
    : QWidget(parent)
{
    setTitles(titles);
}

void SegmentedControl::setTitles(const QStringList &titles)
{
    m_titles = titles;
    m_selected = titles.isEmpty() ? -1 : qBound(0, m_selected, int(titles.size()) - 1);
    updateGeometry();
    update();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    if (index < -1 || index >= m_titles.size())
        return;
    m_selected = index;
    update();
}

void SegmentedControl::setTintColor(const QColor &color)
{
    m_tint = color;
    update();
}

void SegmentedControl::setTextColor(const QColor &color)
{
    m_text = color;
    update();
}

void SegmentedControl::setBorders(const QColor &color, Qt::Edges edges)
{
    m_border = color;
    m_borderEdges = edges;
    update();
}

QRect SegmentedControl::segmentRect(int index) const
{
    if (m_titles.isEmpty())
        return {};
    const int w = width() / int(m_titles.size());
    return {index * w, 0, w, height()};
}

QSize SegmentedControl::sizeHint() const
{
    return {375, 40};
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    const int border = m_borderEdges.testFlag(Qt::BottomEdge) ? 1 : 0;
    if (m_borderEdges.testFlag(Qt::TopEdge))
        p.fillRect(QRect(0, 0, width(), 1), m_border);
    if (border)
        p.fillRect(QRect(0, height() - 1, width(), 1), m_border);
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRect r = segmentRect(i);
        const bool selected = i == m_selected;
        p.setPen(selected ? m_tint : m_text);
        p.drawText(r, Qt::AlignCenter, m_titles.at(i));
        if (selected) {
            const int textWidth = fm.horizontalAdvance(m_titles.at(i));
            // A stripe of one point, just above the bottom border.
            p.fillRect(QRect(r.center().x() - textWidth / 2, r.bottom() - border, textWidth, 1), m_tint);
        }
    }
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_titles.size(); ++i) {
        if (segmentRect(i).contains(event->position().toPoint()) && i != m_selected) {
            m_selected = i;
            update();
            emit valueChanged(i);
            return;
        }
    }
}
