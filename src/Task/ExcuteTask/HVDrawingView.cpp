/*
 * Strokes are kept as point lists; mouse and tablet input both feed touchBegan and touchMoved, and
 * m_tracking lets moves extend the last stroke only between a press and its release. A loaded
 * image is painted under the strokes until a stroke begins or the canvas is cleared. descArray
 * turns the strokes into text, and paintEvent redraws the white ground, the image, then every
 * stroke.
 */
#include "HVDrawingView.h"

#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabletEvent>

HVDrawingView::HVDrawingView(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent fills the whole rect white first, so Qt need not erase the background before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HVDrawingView::clear()
{
    m_lineArray.clear();
    m_image = QImage();
    m_tracking = false;
    update();
}

void HVDrawingView::undoLatestStep()
{
    if (m_lineArray.isEmpty())
        return;
    m_lineArray.removeLast();
    // The removed stroke may be the one being drawn; still tracking, later moves would extend the
    // stroke before it.
    m_tracking = false;
    update();
}

void HVDrawingView::loadImage(const QImage &image)
{
    m_image = image;
    update();
}

void HVDrawingView::loadImageData(const QByteArray &data)
{
    loadImage(QImage::fromData(data));
}

QJsonArray HVDrawingView::descArray() const
{
    QJsonArray strokes;
    for (const QPolygonF &line : m_lineArray) {
        QString text;
        for (const QPointF &p : line)
            text += QString::asprintf("%.1f,%.1f;", p.x(), p.y());
        strokes.append(QJsonObject{{QStringLiteral("path"), text}});
    }
    return strokes;
}

void HVDrawingView::touchBegan(const QPointF &point)
{
    m_image = QImage();
    m_lineArray.append(QPolygonF{point});
    m_tracking = true;
}

void HVDrawingView::touchMoved(const QPointF &point)
{
    // Moves after a release, an undo or a cancel reach here untracked and are ignored.
    if (!m_tracking || m_lineArray.isEmpty())
        return;
    m_lineArray.last().append(point);
    update();
}

void HVDrawingView::touchesCancelled()
{
    if (!m_tracking)
        return;
    m_tracking = false;
    if (!m_lineArray.isEmpty())
        m_lineArray.removeLast();
    update();
}

void HVDrawingView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        touchBegan(event->position());
}

void HVDrawingView::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        touchMoved(event->position());
}

void HVDrawingView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The end point is added like a move, so a tap leaves two equal points.
    touchMoved(event->position());
    m_tracking = false;
}

void HVDrawingView::tabletEvent(QTabletEvent *event)
{
    switch (event->type()) {
    case QEvent::TabletPress:
        touchBegan(event->position());
        break;
    case QEvent::TabletMove:
        // A move with no button is the pen hovering, which draws nothing.
        if (event->buttons() != Qt::NoButton)
            touchMoved(event->position());
        break;
    case QEvent::TabletRelease:
        touchMoved(event->position());
        m_tracking = false;
        break;
    default:
        return;
    }
    event->accept(); // no synthesized mouse event on top
}

void HVDrawingView::changeEvent(QEvent *event)
{
    // Taken out of use mid-stroke: that stroke does not count.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        touchesCancelled();
    QWidget::changeEvent(event);
}

void HVDrawingView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white); // the preview is a JPEG: no transparent ground
    if (!m_image.isNull())
        p.drawImage(rect(), m_image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygonF &line : m_lineArray) {
        // touchBegan gives every stroke its first point, so first() always has one.
        QPainterPath path(line.first());
        for (qsizetype i = 1; i < line.size(); ++i)
            path.lineTo(line.at(i));
        // A path holding only its start element would draw nothing, so the round-capped 5-pixel
        // pen draws the point as a dot.
        if (line.size() == 1 || path.elementCount() == 1)
            p.drawPoint(line.first()); // a tap: a round dot
        else
            p.drawPath(path);
    }
}
