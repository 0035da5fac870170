#pragma once

#include "TaskListItem.h"

#include <QAbstractListModel>
#include <QList>

// The rows of a task list (the task hall, the worker's own tasks): a copy of the tasks shown.
// A delegate draws them, so a reload of thousands of tasks builds no widget per row.
class TaskListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        TaskIdRole = Qt::UserRole + 1,
        MoneyTextRole,         // "￥%.2f" of the reward
        MemberCountTextRole,   // "已参与:%1人"
        IntroRole,             // invalid when the reply had no intro
        ImageRole,             // the picture's address
        PersonalRole,          // a personal task, else a team one
        ParticipationTimeRole, // when the worker took the task
    };

    // Every row is rowHeight high.
    explicit TaskListModel(int rowHeight, QObject *parent = nullptr);

    void reload(const QList<TaskListItem> &tasks);
    // Adds rows under the ones shown (a further page), leaving those as they are.
    void append(const QList<TaskListItem> &tasks);
    QList<TaskListItem> tasks() const { return m_tasks; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<TaskListItem> m_tasks;
    int m_rowHeight;
};
