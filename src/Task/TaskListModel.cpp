/*
 * Serves a flat list of TaskListItem copies to a list view, one row per task, with rows of one
 * fixed height and display text formatted per role. reload replaces the whole list inside a model
 * reset, while append announces only the new rows, so the rows already shown stay as they are.
 */
#include "TaskListModel.h"

#include "DateFormatterHelper.h"

#include <QSize>

TaskListModel::TaskListModel(int rowHeight, QObject *parent)
    : QAbstractListModel(parent)
    , m_rowHeight(rowHeight)
{
}

void TaskListModel::reload(const QList<TaskListItem> &tasks)
{
    beginResetModel();
    m_tasks = tasks;
    endResetModel();
}

void TaskListModel::append(const QList<TaskListItem> &tasks)
{
    if (tasks.isEmpty())
        return;
    const int first = int(m_tasks.size());
    // Adding 3 tasks after 10 rows announces rows 10 to 12; the empty check above keeps the last
    // row from falling below the first.
    beginInsertRows({}, first, first + int(tasks.size()) - 1);
    m_tasks.append(tasks);
    endInsertRows();
}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tasks.size());
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_tasks.size())
        return {};
    const TaskListItem &task = m_tasks.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return task.task_name();
    case Qt::SizeHintRole:
        // A width of 0 leaves the width to the view; only the height matters, which suits the
        // uniform row sizes the table is given.
        return QSize(0, m_rowHeight);
    case TaskIdRole:
        return task.task_id();
    case MoneyTextRole:
        return QStringLiteral("￥%1").arg(task.task_money(), 0, 'f', 2);
    case MemberCountTextRole:
        return QStringLiteral("已参与:%1人").arg(task.task_memberCount());
    case IntroRole:
        // A null intro becomes an invalid QVariant, so a delegate can tell it apart from an empty
        // text.
        return task.task_intro().isNull() ? QVariant() : QVariant(task.task_intro());
    case ImageRole:
        return task.task_img();
    case PersonalRole:
        return task.task_participation() == 1;
    case ParticipationTimeRole:
        return DateFormatterHelper::readableServiceTime(task.participationTime());
    default:
        return {};
    }
}
