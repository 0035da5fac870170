#pragma once

#include <QStyledItemDelegate>

#include <functional>

class QAbstractItemView;

// What the app's lists share: how a row is opened and the inset of static rows.
namespace ItemViews {

// The left and right inset of a static row's text and of the widgets in it.
constexpr int RowInset = 15;

// Runs `open` with the row the worker opens: a click, or Return, Enter or Space on the selected
// row. A double click opens once. Tab marks a row as markRowOnTab() does.
void onRowOpened(QAbstractItemView *view, QObject *context, std::function<void(const QModelIndex &)> open);

// Reached with Tab (or Shift+Tab), the list marks its current row when it is in sight, else the
// first row in sight, and scrolls nowhere.
void markRowOnTab(QAbstractItemView *view);

// Where a static row's text starts: the inset and the style's own margin before item texts
// (for widgets placed in a row).
int textInset(const QWidget *view);

// No row selected; the current row stays where the worker left it.
void deselectAll(QAbstractItemView *view);
// Back on a list, whichever way the worker came back: the row the worker left (the current
// one, the row that was opened) is marked, so Return opens it again and the arrows go on from
// it. Without a current row nothing is marked.
void markCurrentRow(QAbstractItemView *view);
// A row's background as the list draws it, without text or icon (its cell draws those). Only
// a selected row is marked, the one Return opens: the current row's focus frame would look
// like a mark on a row the keys do not open.
void paintRowBackground(QPainter *painter, const QStyleOptionViewItem &option);

// Static rows (the More and the settings tables): the row's background across the list, its
// text and images at the shared inset.
class InsetDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace ItemViews
