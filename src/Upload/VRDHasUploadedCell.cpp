/*
 * Paints the uploaded-files list as one delegate with two row kinds, chosen by the model's
 * HeaderRole: a task header (title with its count, and a delete icon at the right) and a file row
 * (icon, name, then size and date below). The same rectangle and text helpers feed both paint()
 * and shownText(), so the text it reports matches what is drawn. editorEvent() turns a left click
 * inside deleteButtonRect, or Space on a header, into deleteSectionClicked with the row's
 * SectionRole.
 */
#include "VRDHasUploadedCell.h"

#include "AppStyle.h"
#include "Assets.h"
#include "VRDCustomColor.h"
#include "VRDHasUploadedModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kMargin = 15;
constexpr int kVerticalMargin = 4;
constexpr int kSpacing = 5;
constexpr int kImageSize = 32;
constexpr int kButtonWidth = 60;
constexpr int kMinimumTitlePixels = 9;
} // namespace

VRDHasUploadedCell::VRDHasUploadedCell(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_fileImage(QPixmap::fromImage(Assets::imageNamed(QStringLiteral("icon_nohistory")))
                      .scaled(kImageSize, kImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation))
    , m_deleteIcon(Assets::iconNamed(QStringLiteral("iconfont-delete_black")))
{
}

QRect VRDHasUploadedCell::deleteButtonRect(const QRect &row)
{
    // The button takes the row's last 60 pixels: a row at x 0 and 320 wide (right edge 319) gives
    // x 260 to 319.
    return {row.right() - kButtonWidth + 1, row.top(), kButtonWidth, row.height()};
}

namespace {

QRect headerTitleRect(const QRect &row)
{
    // Leaves the 60-pixel button plus 5 pixels of spacing free, so a long title never runs under
    // the delete icon.
    return row.adjusted(kMargin, 0, -(kButtonWidth + kSpacing), 0);
}

// The title shrinks to fit beside the button, down to a legible size; then the title alone is
// cut, so that the count stays whole.
QString headerText(const QFont &base, const QRect &row, const QModelIndex &index, QFont *shownFont)
{
    const int width = headerTitleRect(row).width();
    const QString title = index.data(VRDHasUploadedModel::TitleRole).toString();
    const QString count = index.data(VRDHasUploadedModel::CountTextRole).toString();
    QFont font = AppStyle::pixelFont(base, 14);
    const int natural = QFontMetrics(font).horizontalAdvance(title + count);
    // Scales the 14-pixel font by width over natural width: 200 over 280 gives 10 pixels, while
    // 200 over 400 would give 7 and is raised to 9. The natural > 0 test guards the division when
    // width is negative on a very narrow row.
    if (natural > width && natural > 0)
        font.setPixelSize(qMax(kMinimumTitlePixels, 14 * width / natural));
    if (shownFont)
        *shownFont = font;
    const QFontMetrics metrics(font);
    // The count's width is taken first and only the title is elided in what remains; qMax keeps
    // the width at zero or more when the count alone is wider than the space.
    return metrics.elidedText(title, Qt::ElideRight, qMax(0, width - metrics.horizontalAdvance(count))) + count;
}

QRect fileNameRect(const QRect &row)
{
    const QRect inner = row.adjusted(kMargin, kVerticalMargin, -kMargin, -kVerticalMargin);
    const QRect texts = inner.adjusted(kImageSize + kSpacing * 2, 0, 0, 0);
    // The name takes the top half of the text area, which starts after the 32-pixel icon and two
    // spacings (10 pixels).
    return QRect(texts.topLeft(), QSize(texts.width(), texts.height() / 2));
}

QString fileNameText(const QFont &base, const QRect &row, const QModelIndex &index)
{
    // ElideLeft keeps the end of the name, since files of one task share the start of their path.
    return QFontMetrics(AppStyle::pixelFont(base, 14))
        .elidedText(index.data().toString(), Qt::ElideLeft, fileNameRect(row).width());
}

} // namespace

QString VRDHasUploadedCell::shownText(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (index.data(VRDHasUploadedModel::HeaderRole).toBool())
        return headerText(option.font, option.rect, index, nullptr);
    return fileNameText(option.font, option.rect, index);
}

void VRDHasUploadedCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Saving and restoring the painter keeps the font and pen changes below from leaking into the
    // view's later painting.
    painter->save();
    if (index.data(VRDHasUploadedModel::HeaderRole).toBool())
        paintHeader(painter, option, index);
    else
        paintFile(painter, option, index);
    painter->restore();
}

void VRDHasUploadedCell::paintHeader(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const QRect row = option.rect;
    painter->fillRect(row, Qt::white);
    painter->setPen(QPen(VRDCustomColor::vrdTableCellSeparatorGrayColor(), 0.5));
    // A 0.5 pen centred on a rectangle inset by 0.25 keeps the whole line inside the row, so
    // neighbouring rows do not paint over it.
    painter->drawRect(QRectF(row).adjusted(0.25, 0.25, -0.25, -0.25));

    QFont font;
    const QString text = headerText(option.font, row, index, &font);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(headerTitleRect(row), Qt::AlignLeft | Qt::AlignVCenter, text);

    // The image insets of the button: top 5, left 15, bottom 5.
    m_deleteIcon.paint(painter, deleteButtonRect(row).adjusted(15, 5, 0, -5), Qt::AlignCenter);
}

void VRDHasUploadedCell::paintFile(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const QRect inner = option.rect.adjusted(kMargin, kVerticalMargin, -kMargin, -kVerticalMargin);
    painter->drawPixmap(QRect(QPoint(inner.left(), inner.center().y() - kImageSize / 2), m_fileImage.size()),
                        m_fileImage);
    const QRect top = fileNameRect(option.rect);
    // The second line runs from one pixel below the name down to the inner bottom edge; size and
    // date share it, aligned left and right.
    const QRect bottom(top.bottomLeft() + QPoint(0, 1), QPoint(top.right(), inner.bottom()));

    painter->setFont(AppStyle::pixelFont(option.font, 14));
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter, fileNameText(option.font, option.rect, index));

    painter->setFont(AppStyle::pixelFont(option.font, 12));
    painter->setPen(QColor(101, 101, 101));
    painter->drawText(bottom, Qt::AlignRight | Qt::AlignVCenter,
                      index.data(VRDHasUploadedModel::DateTextRole).toString());
    painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(VRDHasUploadedModel::SizeTextRole).toString());
}

bool VRDHasUploadedCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    const bool header = index.data(VRDHasUploadedModel::HeaderRole).toBool();
    // Space on a header is the keyboard's tap on its button.
    if (header && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
        emit deleteSectionClicked(index.data(VRDHasUploadedModel::SectionRole).toInt());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && header) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a release inside the button's rectangle counts; a click elsewhere on the header
        // goes to the base class.
        if (mouse->button() == Qt::LeftButton && deleteButtonRect(option.rect).contains(mouse->position().toPoint())) {
            emit deleteSectionClicked(index.data(VRDHasUploadedModel::SectionRole).toInt());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
