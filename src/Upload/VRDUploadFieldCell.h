#pragma once

#include <QStyledItemDelegate>

// Draws a row of the failed list: name and size.
class VRDUploadFieldCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit VRDUploadFieldCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
