#pragma once

#include <QStyledItemDelegate>

// Draws one push message of the list: a white card (marked as the lists mark a row when it is
// selected) with its arrival time and its alert text (plain text, as sent), below the gap that
// separates it from the message above. A delegate rather than a widget per row.
class VRDMessageCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kSectionGap = 15;

    explicit VRDMessageCell(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The card's height for an alert text: the text in 16 px, wrapped to the screen's width
    // less 44 and at most 100 high, plus 65.
    static int rowHeight(const QString &alert);
    // The alert's lines as a row of that width shows them: the whole lines that fit, the last
    // one ended with "…" when text is left over.
    static QStringList alertLines(const QString &alert, const QFont &base, int rowWidth);
};
