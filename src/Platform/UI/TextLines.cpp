/*
 * Breaks text into the rows that fit a box using QTextLayout, and ends the last row with an
 * ellipsis when text is left over. draw then paints those rows from the box's top left. Both
 * functions step rows by the font's line spacing, so they should get the same font.
 */
#include "TextLines.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace TextLines {

QStringList fitted(const QString &text, const QFont &font, const QSize &box)
{
    const QFontMetrics metrics(font);
    // Only whole rows count. A box 50 high with a line spacing of 16 gives 3 rows; a box lower
    // than one row gives 0 rows and an empty list.
    const int fit = box.height() / metrics.lineSpacing();
    QString laid = text;
    // Line separators make the layout break there, as at a hard break, inside one paragraph.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int i = 0; i < fit; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        if (i == fit - 1) {
            // The last line that fits ends with "…" when text is left over, past its end or
            // after a line break.
            const QString rest = laid.mid(line.textStart());
            // When a break is left in the rest, "…" is added to the text before it, so the row
            // shows that more follows even if that text fits.
            const qsizetype lineBreak = rest.indexOf(QChar::LineSeparator);
            lines << (lineBreak < 0 ? metrics.elidedText(rest, Qt::ElideRight, box.width())
                                    : metrics.elidedText(rest.left(lineBreak) + QChar(0x2026), Qt::ElideRight,
                                                         box.width()));
            break;
        }
        // The separator that ended the row is dropped so it is not drawn.
        lines << laid.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
    }
    layout.endLayout();
    return lines;
}

void draw(QPainter *painter, const QRect &box, const QStringList &lines)
{
    const QFontMetrics metrics(painter->font());
    // The first baseline sits one ascent below the top edge.
    int y = box.top() + metrics.ascent();
    for (const QString &line : lines) {
        painter->drawText(QPoint(box.left(), y), line);
        y += metrics.lineSpacing();
    }
}

} // namespace TextLines
