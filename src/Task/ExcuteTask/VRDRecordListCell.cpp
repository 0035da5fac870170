/*
 * Paints each recording row straight onto the list and turns input on a row into model changes or
 * a signal. paint lays out, left to right, a play or stop icon chosen by PlayingRole, the name
 * over the duration, and a round mark filled when NeededRole is true. editorEvent tests taps
 * against the same switchRect that paint draws in, so the tap area always surrounds the drawn
 * mark. Toggling goes through valueChanged, which writes the model and then posts
 * SelectFilesChanged so the screen can recompute its select-all state.
 */
#include "VRDRecordListCell.h"

#include "AppStyle.h"
#include "Assets.h"
#include "NotificationCenter.h"
#include "VRDCustomColor.h"
#include "VRDRecordListModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {
constexpr int kMargin = 10;
constexpr int kSpacing = 8;
constexpr int kIconSize = 30;
constexpr int kSwitchSize = 18;
constexpr int kSwitchTapSize = 44; // around the mark, so that a finger-sized tap hits it
} // namespace

VRDRecordListCell::VRDRecordListCell(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_playIcon(Assets::iconNamed(QStringLiteral("icon_audio_play_btn")))
    , m_stopIcon(Assets::iconNamed(QStringLiteral("icon_audio_stop_btn")))
{
}

void VRDRecordListCell::styleSelectButton(QPushButton *button)
{
    button->setCheckable(true);
    // A border radius of half the 18-pixel square makes the button a circle, matching the mark
    // paint draws on each row.
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid gray; border-radius: 9px; min-width: 18px; "
                                         "max-width: 18px; min-height: 18px; max-height: 18px; }"
                                         "QPushButton:checked { background: %1; }")
                              .arg(VRDCustomColor::vrdRedColor().name()));
}

QRect VRDRecordListCell::switchRect(const QRect &row)
{
    // A strip 44 wide that ends 10 pixels before the row's right edge and spans the full height.
    // For a row from x=0 to 399 it covers x=346 to 389.
    return {row.right() - kMargin - kSwitchTapSize + 1, row.top(), kSwitchTapSize, row.height()};
}

void VRDRecordListCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Saved and restored so that the font, pen, brush and hints set here don't reach the view's
    // other painting.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_Selected)
        painter->fillRect(row, option.palette.color(QPalette::Midlight));

    const QRect icon(row.left() + kMargin, row.center().y() - kIconSize / 2, kIconSize, kIconSize);
    (index.data(VRDRecordListModel::PlayingRole).toBool() ? m_stopIcon : m_playIcon).paint(painter, icon);

    const QRect mark = switchRect(row);
    // An 18-pixel circle centred in the tap strip, shifted half a pixel and shrunk by one so the
    // 1-pixel outline stays within the 18-pixel square.
    const QRectF circle(mark.center().x() - kSwitchSize / 2.0 + 0.5, mark.center().y() - kSwitchSize / 2.0 + 0.5,
                        kSwitchSize - 1, kSwitchSize - 1);
    painter->setPen(QPen(Qt::gray, 1));
    painter->setBrush(index.data(VRDRecordListModel::NeededRole).toBool() ? QBrush(VRDCustomColor::vrdRedColor())
                                                                          : QBrush(Qt::NoBrush));
    painter->drawEllipse(circle);

    // The text sits between the icon and the strip with kSpacing on both sides. For a 400-wide row
    // at x=0, the icon ends at 39 and the strip starts at 346, so the text starts at 48 and is
    // 346-39-1-16=290 wide.
    const QRect texts(icon.right() + 1 + kSpacing, row.top() + 2, mark.left() - icon.right() - 1 - 2 * kSpacing,
                      row.height() - 4);
    const QRect top(texts.topLeft(), QSize(texts.width(), texts.height() / 2));
    // The bottom half takes the remainder, so an odd height loses no pixel.
    const QRect bottom(QPoint(texts.left(), top.bottom() + 1), QSize(texts.width(), texts.height() - top.height()));
    const QFont nameFont = AppStyle::pixelFont(option.font, 15);
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(QPalette::Text));
    // Middle elision keeps both the start and the end of a long name visible.
    painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideMiddle, top.width()));
    painter->setFont(AppStyle::pixelFont(option.font, 12));
    painter->setPen(VRDCustomColor::vrdTitleTextGrayColor());
    painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(VRDRecordListModel::DurationTextRole).toString());
    painter->restore();
}

void VRDRecordListCell::valueChanged(QAbstractItemModel *model, const QModelIndex &index)
{
    // It flips rather than sets, so a second tap or Space undoes the first. The post comes after
    // the write, so observers read the new value.
    model->setData(index, !index.data(VRDRecordListModel::NeededRole).toBool(), VRDRecordListModel::NeededRole);
    NotificationCenter::defaultCenter().post(SelectFilesChanged);
}

bool VRDRecordListCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        // A tap on the switch selects; anywhere else on the row it plays. The view hands over
        // a release only when the press was on the same row.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Other buttons go to the base class untouched.
        if (mouse->button() != Qt::LeftButton)
            break;
        if (!switchRect(option.rect).contains(mouse->position().toPoint())) {
            // Only the release plays, so one tap plays once. The press and double-click fall
            // through to the base class.
            if (event->type() == QEvent::MouseButtonRelease)
                emit rowTapped(index);
            break;
        }
        // Every press, double-click and release on the switch is consumed so it doesn't reach the
        // base class. Only the release toggles, so one tap turns the switch over once.
        if (event->type() == QEvent::MouseButtonRelease)
            valueChanged(model, index);
        return true;
    }
    case QEvent::KeyPress:
        // Space toggles the row the event came for. Other keys go to the base class.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space) {
            valueChanged(model, index);
            return true;
        }
        break;
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
