/*
 * Draws a fixed-layout list row by hand, over a bottom separator line. From left to right it shows
 * an optional 24-pixel icon, a grey title, a red rounded badge placed by badgeRect(), and then
 * either a 16-pixel accessory image or a drawn chevron. Clicks, Return, Enter and Space all emit
 * clicked(). Up and Down pass the focus to a sibling row that rowBeside() picks by comparing
 * vertical positions among the parent's direct BadgeCell children.
 */
#include "BadgeCell.h"

#include "KeyboardFocus.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

BadgeCell::BadgeCell(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // A row that Tab reaches opens on Return or Space, as with a click.
    setFocusPolicy(Qt::TabFocus);
    setProperty(KeyboardFocus::RingProperty, true);
}

void BadgeCell::setText(const QString &text)
{
    m_text = text;
    update();
}

void BadgeCell::setImage(const QImage &image)
{
    m_image = image;
    update();
}

void BadgeCell::setBadgeValue(const QString &value)
{
    m_badge = value;
    update();
}

void BadgeCell::setAccessoryImage(const QImage &image)
{
    m_accessory = image;
    update();
}

QRect BadgeCell::badgeRect() const
{
    if (m_badge.isEmpty())
        return {};
    // The badge is at least 20 wide, otherwise its text width plus 10. It ends 36 pixels from the
    // right edge to leave room for the accessory. For example, a width of 375 and a badge 20 wide
    // give x = 319.
    const int w = qMax(20, fontMetrics().horizontalAdvance(m_badge) + 10);
    return {width() - 36 - w, (height() - 20) / 2, w, 20};
}

void BadgeCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int x = 15;
    if (!m_image.isNull()) {
        // The icon is fitted into 24x24 keeping its proportions. The text then starts 36 pixels
        // further on, however narrow the icon came out.
        const QSize s = m_image.size().scaled(24, 24, Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint(x, (height() - s.height()) / 2), s), m_image);
        x += 24 + 12;
    }
    p.setPen(QColor(51, 51, 51));
    // The title is cut 60 pixels before the right edge whether or not a badge is shown, so a long
    // title can run under the badge.
    p.drawText(QRect(x, 0, width() - x - 60, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    if (!m_badge.isEmpty()) {
        const QRect r = badgeRect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(233, 55, 55));
        p.drawRoundedRect(r, 10, 10);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, m_badge);
    }
    if (!m_accessory.isNull()) {
        const QSize s = m_accessory.size().scaled(16, 16, Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint(width() - 15 - s.width(), (height() - s.height()) / 2), s), m_accessory);
    } else {
        p.setPen(QPen(QColor(199, 199, 204), 2));
        const QPoint c(width() - 20, height() / 2);
        p.drawPolyline(QPolygon({c + QPoint(-4, -6), c, c + QPoint(-4, 6)}));
    }
    p.setPen(QColor(217, 217, 217));
    p.drawLine(15, height() - 1, width(), height() - 1);
}

void BadgeCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the row counts, so moving off the row before releasing sends no click.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

void BadgeCell::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit clicked();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down are consumed even when there is no row beside this one, so they do not reach
        // the parent.
        if (BadgeCell *row = rowBeside(event->key() == Qt::Key_Down))
            row->setFocus(Qt::TabFocusReason);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

BadgeCell *BadgeCell::rowBeside(bool below) const
{
    // The nearest row of the same list above or below this one.
    BadgeCell *nearest = nullptr;
    const QList<BadgeCell *> rows = parentWidget() ? parentWidget()->findChildren<BadgeCell *>(Qt::FindDirectChildrenOnly)
                                                   : QList<BadgeCell *>();
    for (BadgeCell *row : rows) {
        // Hidden and disabled rows are skipped, so the focus jumps over them.
        if (row == this || !row->isVisible() || !row->isEnabled())
            continue;
        // The distance is positive only for rows on the wanted side. Rows at the same y are
        // ignored, and the smallest positive distance wins. For example, going down from y 44 with
        // rows at 0, 44 and 88 picks 88.
        const int distance = below ? row->y() - y() : y() - row->y();
        if (distance > 0 && (!nearest || distance < (below ? nearest->y() - y() : y() - nearest->y())))
            nearest = row;
    }
    return nearest;
}
