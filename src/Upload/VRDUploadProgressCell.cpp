/*
 * Draws upload rows. A shared routine puts the size text against the right edge and the name,
 * elided in the middle, in the space left of it. The waiting-list delegate first reserves a strip
 * at the bottom of a sending row for the progress bar, then draws the texts above that strip.
 */
#include "VRDUploadProgressCell.h"

#include "AppStyle.h"
#include "VRDCustomColor.h"

#include <QPainter>
#include <QStyleOptionViewItem>

namespace {
constexpr int kMargin = 15;
constexpr int kVerticalMargin = 6;
constexpr int kSpacing = 4;
} // namespace

void paintUploadRowTexts(QPainter *painter, const QRect &area, const QStyleOptionViewItem &option,
                         const QModelIndex &index)
{
    // 15 pixels off both sides of the row.
    const QRect inner = area.adjusted(kMargin, 0, -kMargin, 0);
    const QFont sizeFont = AppStyle::pixelFont(option.font, 12);
    const QString size = index.data(VRDUploadListModel::SizeTextRole).toString();
    // The size is measured first, so the name's rectangle can end kSpacing to the left of it.
    const int sizeWidth = QFontMetrics(sizeFont).horizontalAdvance(size);
    painter->setFont(sizeFont);
    painter->setPen(VRDCustomColor::vrdButtonTextGrayColor());
    painter->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, size);

    const QFont nameFont = AppStyle::pixelFont(option.font, 14);
    const QRect nameRect = inner.adjusted(0, 0, -(sizeWidth + kSpacing), 0);
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(QPalette::Text));
    // Eliding in the middle keeps both the start of the name and its extension.
    const QString name = QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideMiddle,
                                                           nameRect.width());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
}

VRDUploadProgressCell::VRDUploadProgressCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void VRDUploadProgressCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    painter->save();
    const bool bar = index.data(VRDUploadListModel::ProgressVisibleRole).toBool();
    QRect texts = option.rect;
    if (bar) {
        // With a bar the texts lose 6 pixels at the top and 6 + 4 + 3 = 13 at the bottom; in a
        // 63-pixel row they keep 44.
        texts.adjust(0, kVerticalMargin, 0, -(kVerticalMargin + kSpacing + kBarHeight));
        const QRect track(option.rect.left() + kMargin, option.rect.bottom() - kVerticalMargin - kBarHeight + 1,
                          option.rect.width() - 2 * kMargin, kBarHeight);
        // Clamped to 0..1: a level of 1.2 fills the whole track.
        const double level = qBound(0.0, index.data(VRDUploadListModel::ProgressRole).toDouble(), 1.0);
        painter->fillRect(track, trackColor());
        // Example: a 300-pixel track at level 0.5 is filled for 150 pixels over the grey track.
        painter->fillRect(QRect(track.topLeft(), QSize(qRound(track.width() * level), kBarHeight)),
                          progressColor());
    }
    paintUploadRowTexts(painter, texts, option, index);
    painter->restore();
}
