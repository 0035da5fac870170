#pragma once

#include "VRDMessageManager.h"

#include <QAbstractListModel>

// The rows of the message list, newest first: a copy of the store's list taken at each reload,
// so that removing a row and removing the message from the store stay separate steps.
class VRDMessageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        DateTextRole = Qt::UserRole + 1, // the arrival time as local-time text
    };

    explicit VRDMessageListModel(QObject *parent = nullptr);

    void reload(const VRDMessageList &messages);
    void removeMessageAt(int row);
    std::shared_ptr<VRDMessage> messageAt(int row) const { return m_messages.value(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    VRDMessageList m_messages;
};
