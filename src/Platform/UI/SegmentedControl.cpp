/*
 * Draws equal-width segments with optional top and bottom hairlines and a tinted stripe under the
 * selected title. Mouse releases and the Left, Right, Home and End keys go through choose, which
 * alone emits valueChanged and ignores the current index; setSelectedSegmentIndex changes the
 * selection silently.
 */
#include "SegmentedControl.h"

#include "KeyboardFocus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

SegmentedControl::SegmentedControl(const QStringList &titles, QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setProperty(KeyboardFocus::RingProperty, true);
    KeyboardFocus::install();
    setTitles(titles);
}

void SegmentedControl::setTitles(const QStringList &titles)
{
    m_titles = titles;
    // Keeps the selection within the new titles; with the initial -1 and any titles, the first
    // segment becomes selected.
    m_selected = titles.isEmpty() ? -1 : qBound(0, m_selected, int(titles.size()) - 1);
    updateGeometry();
    update();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // -1, for no selection, is allowed; anything else out of range is ignored.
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
    // Integer split: 375 pixels and 4 titles give segments 93 wide, and the 3 pixels left at the
    // right belong to no segment.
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
    // The bottom hairline's height, so the stripe stays clear of it.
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

void SegmentedControl::choose(int index)
{
    if (index < 0 || index >= m_titles.size() || index == m_selected)
        return;
    m_selected = index;
    update();
    emit valueChanged(index);
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_interaction)
        return;
    for (int i = 0; i < m_titles.size(); ++i) {
        // Only the release point counts, whatever segment the press was on.
        if (segmentRect(i).contains(event->position().toPoint())) {
            choose(i);
            return;
        }
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    // Only the keypad modifier is allowed; with Shift or Ctrl held, the key goes to the default
    // handling.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    int to = -1;
    switch (plain ? event->key() : 0) {
    case Qt::Key_Left:
        // Left and Right follow the layout direction, so Left always moves toward the visual left.
        to = m_selected + (rightToLeft ? 1 : -1);
        break;
    case Qt::Key_Right:
        to = m_selected + (rightToLeft ? -1 : 1);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = int(m_titles.size()) - 1;
        break;
    default:
        // Other keys go to the default handling, which leaves them for the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    // At either end, and while off, the key does nothing (it does not wander to the parent).
    if (m_interaction)
        choose(qBound(0, to, int(m_titles.size()) - 1));
    event->accept();
}
