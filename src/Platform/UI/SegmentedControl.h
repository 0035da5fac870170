#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

// Titles side by side, one selected, marked by its colour and a line under it as wide as
// its text. It takes the focus (the ring shows once the keys move it); Left and Right, Home
// and End choose a segment as a tap does.
class SegmentedControl : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList &titles = {}, QWidget *parent = nullptr);

    QStringList titles() const { return m_titles; }
    void setTitles(const QStringList &titles);
    int selectedSegmentIndex() const { return m_selected; }
    // In code: no valueChanged.
    void setSelectedSegmentIndex(int index);
    // Off: taps and keys choose nothing, and the control keeps the focus it has (a screen
    // turns it off while a segment's list loads).
    bool isUserInteractionEnabled() const { return m_interaction; }
    void setUserInteractionEnabled(bool enabled) { m_interaction = enabled; }
    void setTintColor(const QColor &color);
    void setTextColor(const QColor &color);
    // A hairline (0.5 point: one device pixel) along the given edges.
    void setBorders(const QColor &color, Qt::Edges edges);
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;

signals:
    // A tap or a key chose another segment.
    void valueChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(int index);

    bool m_interaction = true;
    QStringList m_titles;
    int m_selected = -1;
    QColor m_tint = QColor(212, 59, 51);
    QColor m_text = QColor(101, 101, 101);
    QColor m_border;
    Qt::Edges m_borderEdges;
};
