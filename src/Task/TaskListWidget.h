#pragma once

#include <QStringList>

class QLabel;
class QListWidget;
class QWidget;
class SegmentedControl;
class ViewController;

// What the task hall and the worker's task list share: the list, the segment bar above it,
// the task pictures and the way to a task's detail screen.
namespace TaskListWidget {

// A borderless list with grey row separators.
QListWidget *makeTable(QWidget *parent);
// Grey titles of the given size on white; the selected one red with a red line under it.
SegmentedControl *makeSegmentedControl(const QStringList &titles, int pixelSize, QWidget *parent);
// Adds a row showing the cell.
void addRow(QListWidget *table, QWidget *cell, int height);
// The task's picture, "vrd_default" until it arrives or when there is none.
void setTaskImage(QLabel *view, const QString &url);
// A new detail screen for the task, or nullptr (logged) when none is registered.
ViewController *makeTaskDetail(const QString &taskId);
// Pushes a screen on the source's navigation stack; outside one it is dropped (logged).
void push(ViewController *source, ViewController *screen);

} // namespace TaskListWidget
