/*
 * Paints one task-hall row from the model's roles. The picture sits at the left. The text column
 * holds the kind icon with the elided name on the top line, the intro lines in the middle, and the
 * reward with the member count on the bottom line. textArea and introRect fix that geometry. paint
 * and the static introBox share it, so an intro laid out from introBox fits the box that paint
 * draws into.
 */
#include "MainTableViewCell.h"

#include "AppStyle.h"
#include "ItemViews.h"
#include "MainViewController.h"
#include "Assets.h"
#include "TaskListModel.h"
#include "TextLines.h"
#include "VRDCustomColor.h"

#include <QPainter>

using AppStyle::pixelFont;

namespace {
// Row geometry in pixels: outer margin, gap after the picture, height of the name and bottom
// lines, and kind-icon side.
constexpr int kMargin = 12;
constexpr int kSpacing = 8;
constexpr int kLineHeight = 22;
constexpr int kIconSide = 18;

// For example, a 400×120 row at the origin gives an inner rect at x 12, width 376 and height 96.
// The text then starts 98 px further right, at x 110 with width 278.
QRect textArea(const QRect &row)
{
    const QRect inner = row.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    return inner.adjusted(MainTableViewCell::kImageSide + kSpacing, 0, 0, 0);
}

// Between the name and the reward.
QRect introRect(const QRect &row)
{
    // Takes a line plus 2 px off the top for the name and off the bottom for the reward. In the
    // 120 px example this leaves 48 px for the intro.
    return textArea(row).adjusted(0, kLineHeight + 2, 0, -(kLineHeight + 2));
}
} // namespace

MainTableViewCell::MainTableViewCell(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_images(this, QSize(kImageSide, kImageSide))
{
}

QFont MainTableViewCell::introFont(const QFont &base)
{
    return pixelFont(base, 13);
}

QSize MainTableViewCell::introBox(int rowWidth)
{
    // Measured on a row at the origin of the fixed RowHeight, since only the size is wanted. It
    // goes through the same introRect that paint uses, so the two boxes agree.
    return introRect(QRect(0, 0, rowWidth, MainViewController::RowHeight)).size();
}

QStringList MainTableViewCell::introLines(const QString &intro, const QFont &font, const QSize &box)
{
    return TextLines::fitted(intro, font, box);
}

void MainTableViewCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    using namespace VRDCustomColor;
    painter->save();
    ItemViews::paintRowBackground(painter, option);
    const QRect row = option.rect;

    // The picture is centred vertically. In a 120 px row its top lies 15 px below the row's top.
    const QRect image(row.left() + kMargin, row.top() + (row.height() - kImageSide) / 2, kImageSide, kImageSide);
    painter->drawImage(image, m_images.imageFor(index, const_cast<QWidget *>(option.widget)));

    const QRect text = textArea(row);
    // The name after the task's kind.
    const QRect nameLine(text.topLeft(), QSize(text.width(), kLineHeight));
    const QIcon kind = Assets::iconNamed(index.data(TaskListModel::PersonalRole).toBool()
                                             ? QStringLiteral("icon_task_type_personal")
                                             : QStringLiteral("icon_task_type_team"));
    // The icon is centred in the 22 px line, 2 px down, and the name starts 4 px after it.
    kind.paint(painter, QRect(nameLine.left(), nameLine.top() + (kLineHeight - kIconSide) / 2, kIconSide, kIconSide));
    const QRect nameRect = nameLine.adjusted(kIconSide + 4, 0, 0, 0);
    const QFont nameFont = pixelFont(option.font, 15);
    painter->setFont(nameFont);
    painter->setPen(vrdMainTextGrayColor());
    // The name is elided at the right so that it never runs past the row.
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));

    const QVariant intro = index.data(TaskListModel::IntroRole);
    // No intro is drawn when the model has no IntroRole value for the row.
    if (intro.isValid()) {
        const QFont font = introFont(option.font);
        const QRect box = introRect(row);
        painter->setFont(font);
        painter->setPen(vrdTextFieldPlaceholderColor());
        TextLines::draw(painter, box, introLines(intro.toString(), font, box.size()));
    }

    // The reward, its currency sign smaller, and the count on one baseline.
    const QRect bottomLine(text.left(), text.bottom() - kLineHeight + 1, text.width(), kLineHeight);
    const QString money = index.data(TaskListModel::MoneyTextRole).toString();
    const QFont signFont = pixelFont(option.font, 12);
    const QFont amountFont = pixelFont(option.font, 15);
    // The sign and the amount share one baseline, taken from the larger amount font's descent, so
    // the smaller sign sits on the same line rather than centred.
    const int baseline = bottomLine.bottom() - QFontMetrics(amountFont).descent();
    painter->setPen(vrdRedColor());
    painter->setFont(signFont);
    // The first character is treated as the currency sign and the rest as the amount. An empty
    // text draws neither.
    const QString sign = money.left(1);
    painter->drawText(QPoint(bottomLine.left(), baseline), sign);
    painter->setFont(amountFont);
    // The amount starts where the sign's advance in its own smaller font ends.
    painter->drawText(QPoint(bottomLine.left() + QFontMetrics(signFont).horizontalAdvance(sign), baseline),
                      money.mid(1));

    painter->setFont(option.font);
    painter->setPen(vrdMainTextGrayColor());
    // The member count is right-aligned on the reward's line, in the row's base font.
    painter->drawText(bottomLine, Qt::AlignRight | Qt::AlignVCenter,
                      index.data(TaskListModel::MemberCountTextRole).toString());
    painter->restore();
}
