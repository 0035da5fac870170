/*
 * Paints each message row as a card and sizes it. rowHeight gives the card's height from the
 * wrapped alert, and sizeHint adds the section gap above it. The rect helpers cut a row into card,
 * inner area, time line and text box, in that order. paint and alertLines derive the text box
 * through the same helpers, so alertLines returns the lines paint draws for a row of that width.
 */
#include "VRDMessageCell.h"

#include "KeyWindow.h"
#include "AppStyle.h"
#include "ItemViews.h"
#include "VRDCustomColor.h"
#include "TextLines.h"
#include "VRDMessageListModel.h"

#include <QPainter>

namespace {
constexpr int kHorizontalMargin = 22;
constexpr int kVerticalMargin = 10;
constexpr int kTimeHeight = 20;
constexpr int kSpacing = 8;
// Caps the wrapped text's height, so a long alert cannot grow the row without bound; what does not
// fit is cut when the lines are fitted.
constexpr int kMaximumTextHeight = 100;

QRect cardRect(const QRect &row)
{
    return row.adjusted(0, VRDMessageCell::kSectionGap, 0, 0);
}

QRect innerRect(const QRect &card)
{
    return card.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

// The icon's place stays empty: the screen sets no icon.
QRect timeRect(const QRect &inner)
{
    return {inner.left() + kTimeHeight + kSpacing, inner.top(), inner.width() - kTimeHeight - kSpacing, kTimeHeight};
}

QRect textRect(const QRect &inner)
{
    const QRect time = timeRect(inner);
    return {inner.left(), time.bottom() + 1 + kSpacing, inner.width(), inner.bottom() - time.bottom() - kSpacing};
}

QFont alertFont(const QFont &base)
{
    return AppStyle::pixelFont(base, 16);
}
} // namespace

VRDMessageCell::VRDMessageCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

int VRDMessageCell::rowHeight(const QString &alert)
{
    const int width = KeyWindow::screenSize().width() - 2 * kHorizontalMargin;
    const QRect box = QFontMetrics(AppStyle::pixelFont(QFont(), 16))
                          .boundingRect(QRect(0, 0, width, kMaximumTextHeight), Qt::TextWordWrap, alert);
    // For a 40 px wrapped text the card is 105 high, and the row is 120 with the gap. Of the 65,
    // the margins, time line and spacing take 48, leaving 17 spare in the text box.
    return qMin(box.height(), kMaximumTextHeight) + 65;
}

QSize VRDMessageCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return {0, kSectionGap + rowHeight(index.data().toString())};
}

QStringList VRDMessageCell::alertLines(const QString &alert, const QFont &base, int rowWidth)
{
    const QRect row(0, 0, rowWidth, kSectionGap + rowHeight(alert));
    return TextLines::fitted(alert, alertFont(base), textRect(innerRect(cardRect(row))).size());
}

void VRDMessageCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view hands the same painter to every row, so the pen, font and clip set below are
    // restored at the end.
    painter->save();
    const QRect card = cardRect(option.rect);
    painter->fillRect(card, Qt::white);
    // The marked card (the one read last, or reached by the keys) as every list marks its row.
    const bool marked = option.state & QStyle::State_Selected;
    if (marked) {
        QStyleOptionViewItem row(option);
        row.rect = card;
        ItemViews::paintRowBackground(painter, row);
    }
    const QColor markedText = option.palette.color(QPalette::HighlightedText);
    painter->setPen(VRDCustomColor::vrdTableCellSeparatorGrayColor());
    painter->drawRect(card.adjusted(0, 0, -1, -1));

    const QRect inner = innerRect(card);
    painter->setFont(AppStyle::pixelFont(option.font, 12));
    painter->setPen(marked ? markedText : VRDCustomColor::vrdTitleTextGrayColor());
    painter->drawText(timeRect(inner), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(VRDMessageListModel::DateTextRole).toString());

    // A text longer than the card ends with "…"; a click on the row shows it whole.
    const QRect text = textRect(inner);
    const QFont font = alertFont(option.font);
    painter->setFont(font);
    painter->setPen(marked ? markedText : option.palette.color(QPalette::Text));
    painter->setClipRect(text);
    TextLines::draw(painter, text, TextLines::fitted(index.data().toString(), font, text.size()));
    painter->restore();
}
