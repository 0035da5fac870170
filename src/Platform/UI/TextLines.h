#pragma once

#include <QStringList>

class QFont;
class QPainter;
class QRect;
class QSize;

// Text in a box of rows: the whole lines that fit, wrapped at word boundaries (anywhere in a
// word wider than the box), the last one ended with "…" when text is left over.
namespace TextLines {

QStringList fitted(const QString &text, const QFont &font, const QSize &box);
// The lines one under the other from the box's top left, in the painter's font. Plain text:
// markup draws as the characters it is.
void draw(QPainter *painter, const QRect &box, const QStringList &lines);

} // namespace TextLines
