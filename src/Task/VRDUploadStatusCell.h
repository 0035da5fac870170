#pragma once

#include "TaskListWidget.h"

#include <QStyledItemDelegate>

// Draws a row of the worker's own task list from its model (TaskListModel): the task's
// picture, its name, when the worker took it and the reward. Texts are drawn as they are,
// never as markup.
class VRDUploadStatusCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr const char *reuseIdentifier = "UploadStatusCell";
    static constexpr int kImageSide = 55;

    explicit VRDUploadStatusCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable TaskListWidget::TaskImages m_images;
};
