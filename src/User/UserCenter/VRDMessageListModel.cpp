/*
 * Keeps its own copy of the messages. reload resets every view at once, removeMessageAt drops one
 * row with a remove notice, and data hands out the alert as display text and the date text by
 * role.
 */
#include "VRDMessageListModel.h"

VRDMessageListModel::VRDMessageListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void VRDMessageListModel::reload(const VRDMessageList &messages)
{
    beginResetModel();
    m_messages = messages;
    endResetModel();
}

void VRDMessageListModel::removeMessageAt(int row)
{
    if (row < 0 || row >= m_messages.size())
        return;
    // An empty parent, because the rows hang from the root of this flat list.
    beginRemoveRows({}, row, row);
    m_messages.removeAt(row);
    endRemoveRows();
}

int VRDMessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant VRDMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const VRDMessage &message = *m_messages.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return message.alert();
    case DateTextRole:
        return message.dateDescription();
    default:
        return {};
    }
}
