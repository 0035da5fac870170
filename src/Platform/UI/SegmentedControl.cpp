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
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRect r = segmentRect(i);
        const bool selected = i == m_selected;
        p.setPen(selected ? m_tint : m_text);
        p.drawText(r, Qt::AlignCenter, m_titles.at(i));
        if (selected) {
            const int textWidth = fm.horizontalAdvance(m_titles.at(i));
            p.fillRect(QRect(r.center().x() - textWidth / 2, r.bottom() - 2, textWidth, 2), m_tint);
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
