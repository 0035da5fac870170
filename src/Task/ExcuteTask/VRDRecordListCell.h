#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

class QPushButton;

// Draws a row of the recordings list: the play mark (the stop image while the row plays), the
// recording's name and duration, and its select switch, which a tap (or Space) turns over. A
// delegate rather than a widget per row.
class VRDRecordListCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static inline const QString SelectFilesChanged = QStringLiteral("SELECTFILESCHANGED");

    explicit VRDRecordListCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The row's switch was tapped: its selection turns over and the screen hears of it.
    void valueChanged(QAbstractItemModel *model, const QModelIndex &index);

    // Where a row of the given rectangle has its select switch.
    static QRect switchRect(const QRect &row);
    // The round select mark of "全选"; checked means selected. Rows draw the same mark.
    static void styleSelectButton(QPushButton *button);

signals:
    // A tap on the row beside its switch (the view's clicked signal comes for the switch too).
    void rowTapped(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QIcon m_playIcon;
    QIcon m_stopIcon;
};
