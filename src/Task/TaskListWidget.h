#pragma once

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QAbstractItemView;
class QListView;
class QModelIndex;
class QObject;
class QPainter;
class QStyleOptionViewItem;
class QWidget;
class SegmentedControl;
class ViewController;

// What the task hall and the worker's task list share: the list, the segment bar above it,
// the task pictures and the way to a task's detail screen.
namespace TaskListWidget {

// A borderless list of the model's rows, drawn by the cell, with grey row separators.
QListView *makeTable(QWidget *parent, QAbstractItemModel *model, QAbstractItemDelegate *cell);
// Grey titles of the given size on white; the selected one red with a red line under it.
SegmentedControl *makeSegmentedControl(const QStringList &titles, int pixelSize, QWidget *parent);
// A new detail screen for the task, or nullptr (logged) when none is registered.
ViewController *makeTaskDetail(const QString &taskId);
// Pushes a screen on the source's navigation stack; outside one it is dropped (logged).
void push(ViewController *source, ViewController *screen);

// The task pictures a list's rows draw (TaskListModel's ImageRole), at one size: "vrd_default"
// until the picture arrives or when there is none. Each address is asked for once, decoded at
// that size, and again after a reload when none came; a fetch whose rows left the screen gives
// way to the rows shown, and is asked for again when they come back. The view is repainted
// when a picture arrives.
class TaskImages
{
public:
    // Nothing arrives once the context is gone.
    TaskImages(QObject *context, const QSize &size);
    QImage imageFor(const QModelIndex &index, QWidget *view);

private:
    // Whether a row of the view on screen shows that address.
    bool shown(const QString &url) const;

    QObject *m_context;
    QSize m_size;
    QImage m_placeholder;
    QHash<QString, QImage> m_images; // arrived
    QSet<QString> m_missing; // none came
    QSet<QString> m_asked; // under way, or given way
    QPointer<const QAbstractItemModel> m_model;
    QPointer<QAbstractItemView> m_view;
};

} // namespace TaskListWidget
