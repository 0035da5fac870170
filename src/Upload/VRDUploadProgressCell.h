#pragma once

#include "VRDUploadListModel.h"

#include <QStyledItemDelegate>

// Draws a row of the waiting list: name, "sent/size" and, while the file is sending, its
// progress bar. A delegate rather than a widget per row, so a list of thousands of files
// reloads within a frame.
class VRDUploadProgressCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum Status { Sending = VRDUploadListModel::Sending, Waiting = VRDUploadListModel::Waiting,
                  GivenUp = VRDUploadListModel::GivenUp };

    explicit VRDUploadProgressCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QColor progressColor() { return {118, 198, 73}; }
    static QColor trackColor() { return {218, 218, 218}; }
    static constexpr int kBarHeight = 3;
};

// Shared by the two rows: the name on the left, a grey size text on the right, within the
// given part of the row.
void paintUploadRowTexts(QPainter *painter, const QRect &area, const QStyleOptionViewItem &option,
                         const QModelIndex &index);
