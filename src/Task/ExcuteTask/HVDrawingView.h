#pragma once

#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QPolygonF>
#include <QWidget>

// The handwriting canvas: one stroke per press-move-release of the mouse or a tablet pen, kept
// as the list of points it passed through.
class HVDrawingView : public QWidget
{
    Q_OBJECT
public:
    explicit HVDrawingView(QWidget *parent = nullptr);

    const QList<QPolygonF> &lineArray() const { return m_lineArray; }

    void clear();
    void undoLatestStep();
    bool canUndo() const { return !m_lineArray.isEmpty(); }
    bool hasDrawSomething() const { return !m_lineArray.isEmpty(); }

    // Shown under the strokes until the canvas is cleared or a stroke begins; the strokes
    // themselves stay as they are.
    void loadImage(const QImage &image);
    void loadImageData(const QByteArray &data);
    QImage loadedImage() const { return m_image; }

    // One {"path": "x,y;x,y;…"} per stroke, in drawing order.
    QJsonArray descArray() const;

    // Drops the stroke being drawn (the pointer was taken away mid-stroke).
    void touchesCancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void tabletEvent(QTabletEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void touchBegan(const QPointF &point);
    void touchMoved(const QPointF &point);

    QList<QPolygonF> m_lineArray;
    QImage m_image;
    bool m_tracking = false;
};
