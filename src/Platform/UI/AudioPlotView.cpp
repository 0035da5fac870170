/*
 * Keeps one vector of plot values, which updateBuffer fills and paintEvent turns into a path
 * anchored at the right edge. In buffer mode each call replaces the vector with one value per
 * sample. In rolling mode each call appends one peak to a bounded history. Every setter stores its
 * value and repaints. Changing the plot type also empties the vector, because the two modes store
 * values with different meanings.
 */
#include "AudioPlotView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

AudioPlotView::AudioPlotView(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
}

void AudioPlotView::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void AudioPlotView::setPlotType(PlotType type)
{
    m_type = type;
    clear();
}

void AudioPlotView::setShouldFill(bool fill)
{
    m_fill = fill;
    update();
}

void AudioPlotView::setShouldMirror(bool mirror)
{
    m_mirror = mirror;
    update();
}

void AudioPlotView::setGain(float gain)
{
    m_gain = gain;
    update();
}

void AudioPlotView::setRollingHistoryLength(int length)
{
    // Lengths below 1 become 1. A rolling history that is already longer loses its oldest points
    // from the front.
    m_historyLength = std::max(1, length);
    if (m_type == PlotRolling && int(m_points.size()) > m_historyLength)
        m_points.erase(m_points.begin(), m_points.end() - m_historyLength);
    update();
}

void AudioPlotView::updateBuffer(const float *buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    // Gain is applied before clamping, so a gain of 4 turns a sample of 0.3 into 1.0, not 1.2.
    auto scaled = [this](float v) { return std::clamp(v * m_gain, -1.0f, 1.0f); };
    if (m_type == PlotRolling) {
        // The peak of absolute values starts at 0, so rolling points are never negative, whatever
        // the mirror setting.
        float peak = 0;
        for (int i = 0; i < size; ++i)
            peak = std::max(peak, std::abs(buffer[i]));
        m_points.push_back(scaled(peak));
        if (int(m_points.size()) > m_historyLength)
            m_points.erase(m_points.begin());
    } else {
        m_points.resize(size_t(size));
        for (int i = 0; i < size; ++i)
            m_points[size_t(i)] = m_mirror ? std::abs(scaled(buffer[i])) : scaled(buffer[i]);
    }
    update();
}

void AudioPlotView::clear()
{
    m_points.clear();
    update();
}

void AudioPlotView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    // In rolling mode the column count is the full history length, not the number of points held.
    // With a length of 128 and 10 points, the path covers only the rightmost 9/127 of the width.
    const int columns = m_type == PlotRolling ? m_historyLength : int(m_points.size());
    if (m_points.empty() || columns < 1) {
        p.setPen(m_color);
        p.drawLine(QPointF(0, mid), QPointF(width(), mid));
        return;
    }
    const double step = columns > 1 ? double(width()) / (columns - 1) : 0;
    // The newest point sits at the right edge; a full buffer spans the width.
    const double x0 = width() - step * (double(m_points.size()) - 1);
    QPainterPath top;
    for (size_t i = 0; i < m_points.size(); ++i) {
        const QPointF pt(x0 + step * double(i), mid - m_points[i] * mid);
        i == 0 ? top.moveTo(pt) : top.lineTo(pt);
    }
    QPainterPath shape = top;
    if (m_mirror) {
        // The lower edge is walked back from right to left, so together with the top it closes
        // into one shape symmetric about the middle.
        for (size_t i = m_points.size(); i-- > 0;)
            shape.lineTo(QPointF(x0 + step * double(i), mid + m_points[i] * mid));
        shape.closeSubpath();
    } else if (m_fill) {
        // An unmirrored fill closes down to the middle line, so values below the middle fill
        // upward to it.
        shape.lineTo(QPointF(x0 + step * double(m_points.size() - 1), mid));
        shape.lineTo(QPointF(x0, mid));
        shape.closeSubpath();
    }
    if (m_fill)
        p.fillPath(shape, m_color);
    else
        p.strokePath(shape, QPen(m_color, 1));
}
