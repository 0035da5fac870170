/*
 * Paints a failed-list row by handing the whole row rectangle to the shared text painter, with no
 * progress bar.
 */
#include "VRDUploadFieldCell.h"

#include "VRDUploadProgressCell.h"

#include <QPainter>
#include <QStyleOptionViewItem>

VRDUploadFieldCell::VRDUploadFieldCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void VRDUploadFieldCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    // save and restore keep this row's font and pen from reaching the next row painted.
    painter->save();
    paintUploadRowTexts(painter, option.rect, option, index);
    painter->restore();
}
