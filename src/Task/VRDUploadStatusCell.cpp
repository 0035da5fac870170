/*
 * Paints each row of the worker's task list by hand. The picture is placed at the left and centred
 * in height. The reward is right-aligned in red across the full row height. The name and the time
 * taken are stacked in the space between, each cut with an ellipsis to fit. Pictures come from the
 * TaskImages helper, sized to the square side.
 */
#include "VRDUploadStatusCell.h"

#include "AppStyle.h"
#include "ItemViews.h"
#include "TaskListModel.h"
#include "VRDCustomColor.h"

#include <QPainter>

using AppStyle::pixelFont;

namespace {
constexpr int kLeftMargin = 10;
constexpr int kRightMargin = 12;
constexpr int kSpacing = 8;
} // namespace

VRDUploadStatusCell::VRDUploadStatusCell(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_images(this, QSize(kImageSide, kImageSide))
{
}

void VRDUploadStatusCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    using namespace VRDCustomColor;
    // save and restore keep the font and pen changes below from reaching the next row.
    painter->save();
    ItemViews::paintRowBackground(painter, option);
    const QRect row = option.rect;

    const QRect image(row.left() + kLeftMargin, row.top() + (row.height() - kImageSide) / 2, kImageSide, kImageSide);
    // imageFor takes a non-const widget, while the option only offers a const one.
    painter->drawImage(image, m_images.imageFor(index, const_cast<QWidget *>(option.widget)));

    // The reward on the right, across both lines.
    const QFont moneyFont = pixelFont(option.font, 15);
    const QString money = index.data(TaskListModel::MoneyTextRole).toString();
    const QRect moneyRect = row.adjusted(0, 0, -kRightMargin, 0);
    painter->setFont(moneyFont);
    painter->setPen(vrdRedColor());
    painter->drawText(moneyRect, Qt::AlignRight | Qt::AlignVCenter, money);

    // The name over when the worker took the task.
    const int left = image.right() + 1 + kSpacing;
    // The text area ends before the reward's drawn width plus spacing. On a 375-wide row, the
    // reward's right edge is 374-12=362, and a 40-wide reward gives 362-40-8=314. Left is
    // 10+55+8=73, so the width is 314-73+1=242.
    const int right = moneyRect.right() - QFontMetrics(moneyFont).horizontalAdvance(money) - kSpacing;
    // A very wide reward leaves zero width rather than a negative one.
    const QRect text(left, image.top(), qMax(0, right - left + 1), image.height());
    const QRect nameRect(text.left(), text.top(), text.width(), text.height() / 2);
    // The time line takes the remainder, so a 55-high image gives 27 for the name and 28 for the
    // time.
    const QRect timeRect(text.left(), nameRect.bottom() + 1, text.width(), text.height() - nameRect.height());
    const QFont nameFont = pixelFont(option.font, 15);
    painter->setFont(nameFont);
    painter->setPen(vrdMainTextGrayColor());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
    const QFont timeFont = pixelFont(option.font, 12);
    painter->setFont(timeFont);
    painter->setPen(vrdTextFieldPlaceholderColor());
    painter->drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(timeFont).elidedText(index.data(TaskListModel::ParticipationTimeRole).toString(),
                                                        Qt::ElideRight, timeRect.width()));
    painter->restore();
}
