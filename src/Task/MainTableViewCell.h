#pragma once

#include "TaskListWidget.h"

#include <QStyledItemDelegate>

// Draws a row of the task hall from its model (TaskListModel): the task's picture, the name
// after a personal or team icon, the intro, the reward and how many take part. Texts are drawn
// as they are, never as markup.
class MainTableViewCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr const char *reuseIdentifier = "MainTableViewCell";
    static constexpr int kImageSide = 90;

    explicit MainTableViewCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The intro's lines as a box of that size shows them: as many whole lines as fit, the last
    // one ended with "…" when text is left over.
    static QStringList introLines(const QString &intro, const QFont &font, const QSize &box);
    // The box the intro has in a row of that width (between the name and the reward).
    static QSize introBox(int rowWidth);
    static QFont introFont(const QFont &base);

private:
    mutable TaskListWidget::TaskImages m_images;
};
