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
    return {row.right() - kButtonWidth + 1, row.top(), kButtonWidth, row.height()};
}

void VRDHasUploadedCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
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
    painter->drawRect(QRectF(row).adjusted(0.25, 0.25, -0.25, -0.25));

    // The title shrinks to fit beside the button, down to a legible size, then is cut.
    const QRect title = row.adjusted(kMargin, 0, -(kButtonWidth + kSpacing), 0);
    const QString text = index.data().toString();
    QFont font = AppStyle::pixelFont(option.font, 14);
    const int natural = QFontMetrics(font).horizontalAdvance(text);
    if (natural > title.width() && natural > 0)
        font.setPixelSize(qMax(kMinimumTitlePixels, 14 * title.width() / natural));
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, title.width()));

    // The image insets of the button: top 5, left 15, bottom 5.
    m_deleteIcon.paint(painter, deleteButtonRect(row).adjusted(15, 5, 0, -5), Qt::AlignCenter);
}

void VRDHasUploadedCell::paintFile(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    const QRect inner = option.rect.adjusted(kMargin, kVerticalMargin, -kMargin, -kVerticalMargin);
    painter->drawPixmap(QRect(QPoint(inner.left(), inner.center().y() - kImageSize / 2), m_fileImage.size()),
                        m_fileImage);
    const QRect texts = inner.adjusted(kImageSize + kSpacing * 2, 0, 0, 0);
    const int half = texts.height() / 2;
    const QRect top(texts.topLeft(), QSize(texts.width(), half));
    const QRect bottom(QPoint(texts.left(), texts.top() + half), QSize(texts.width(), texts.height() - half));

    const QFont nameFont = AppStyle::pixelFont(option.font, 14);
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideMiddle, top.width()));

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
        if (mouse->button() == Qt::LeftButton && deleteButtonRect(option.rect).contains(mouse->position().toPoint())) {
            emit deleteSectionClicked(index.data(VRDHasUploadedModel::SectionRole).toInt());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
