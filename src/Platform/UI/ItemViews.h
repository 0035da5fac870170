#pragma once

#include <functional>

class QAbstractItemView;
class QListWidget;
class QModelIndex;
class QObject;

// What the app's lists share: how a row is opened and the inset of static rows.
namespace ItemViews {

// The left and right inset of a static row's text and of the widgets in it.
constexpr int RowInset = 15;

// Runs `open` with the row the worker opens: a click, or Return, Enter or Space on the selected
// row. A double click opens once.
void onRowOpened(QAbstractItemView *view, QObject *context, std::function<void(const QModelIndex &)> open);

// Static rows (the More and the settings tables): texts at the shared inset.
void setStaticRowInset(QListWidget *list);

} // namespace ItemViews
