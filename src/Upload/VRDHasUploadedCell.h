#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// Draws the uploaded-files list: a finished file (icon, name, size and the date of its report)
// and a task's header (title with its file count, and the delete button of its files). A
// delegate rather than a widget per row, so a list of thousands of files reloads at once.
class VRDHasUploadedCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit VRDHasUploadedCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where a header row of the given rectangle has its delete button.
    static QRect deleteButtonRect(const QRect &row);
    // What a row reads as drawn: a header's title cut before its count, which always shows;
    // a file's name cut at its start, which the files of one task share.
    static QString shownText(const QStyleOptionViewItem &option, const QModelIndex &index);

signals:
    // The delete button of a section's header was tapped.
    void deleteSectionClicked(int section);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintHeader(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintFile(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    QPixmap m_fileImage;
    QIcon m_deleteIcon;
};
