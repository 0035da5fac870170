#include "VRDMessageCell.h"

#include "KeyWindow.h"
#include "AppStyle.h"
#include "VRDCustomColor.h"
#include "VRDMessageListModel.h"

#include <QPainter>

namespace {
constexpr int kHorizontalMargin = 22;
constexpr int kVerticalMargin = 10;
constexpr int kTimeHeight = 20;
constexpr int kSpacing = 8;
constexpr int kMaximumTextHeight = 100;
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
    return qMin(box.height(), kMaximumTextHeight) + 65;
}

QSize VRDMessageCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return {0, kSectionGap + rowHeight(index.data().toString())};
}

void VRDMessageCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect card = option.rect.adjusted(0, kSectionGap, 0, 0);
    painter->fillRect(card, Qt::white);
    painter->setPen(VRDCustomColor::vrdTableCellSeparatorGrayColor());
    painter->drawRect(card.adjusted(0, 0, -1, -1));

    const QRect inner = card.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
    // The icon's place stays empty: the screen sets no icon.
    const QRect time(inner.left() + kTimeHeight + kSpacing, inner.top(), inner.width() - kTimeHeight - kSpacing,
                     kTimeHeight);
    painter->setFont(AppStyle::pixelFont(option.font, 12));
    painter->setPen(VRDCustomColor::vrdTitleTextGrayColor());
    painter->drawText(time, Qt::AlignLeft | Qt::AlignVCenter, index.data(VRDMessageListModel::DateTextRole).toString());

    // drawText never reads markup: the alert shows as sent.
    const QRect text(inner.left(), time.bottom() + 1 + kSpacing, inner.width(), inner.bottom() - time.bottom() - kSpacing);
    painter->setFont(AppStyle::pixelFont(option.font, 16));
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setClipRect(text);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data().toString());
    painter->restore();
}
