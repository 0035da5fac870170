#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

// The waveform of live or played audio. In rolling mode each buffer adds one column (its
// peak) at the right and the history scrolls left; otherwise the last buffer is drawn
// across the width. Filled and mirrored draw a solid shape symmetric about the middle.
class AudioPlotView : public QWidget
{
    Q_OBJECT
public:
    enum PlotType { PlotBuffer, PlotRolling };

    explicit AudioPlotView(QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setPlotType(PlotType type);
    PlotType plotType() const { return m_type; }
    void setShouldFill(bool fill);
    bool shouldFill() const { return m_fill; }
    void setShouldMirror(bool mirror);
    bool shouldMirror() const { return m_mirror; }
    void setGain(float gain);
    float gain() const { return m_gain; }
    // Columns kept in rolling mode.
    void setRollingHistoryLength(int length);
    int rollingHistoryLength() const { return m_historyLength; }

    // Samples in [-1, 1].
    void updateBuffer(const float *buffer, int size);
    void clear();

    // What would be drawn, each value in [0, 1] (or [-1, 1] unmirrored buffer mode).
    const std::vector<float> &points() const { return m_points; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::red;
    PlotType m_type = PlotBuffer;
    bool m_fill = false;
    bool m_mirror = false;
    float m_gain = 1.0f;
    int m_historyLength = 128;
    std::vector<float> m_points;
};
