/*
 * Exposes the listed recordings as a flat list model. The VRDAsset objects are held by shared_ptr,
 * so they are shared with the list passed to reload, alongside a parallel list of durations and
 * one playing-row index. The needed flags live on the assets themselves, so setData and
 * setAllNeeded change them in place and signal only NeededRole. reload replaces everything and
 * clears the playing row; removeAssetAt keeps the playing row on the same asset.
 */
#include "VRDRecordListModel.h"

#include "VRDAddition.h"

#include <QSize>

VRDRecordListModel::VRDRecordListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void VRDRecordListModel::reload(const QList<std::shared_ptr<VRDAsset>> &assets, const QList<double> &durations)
{
    beginResetModel();
    m_assets = assets;
    m_durations = durations;
    m_playingRow = -1;
    endResetModel();
}

void VRDRecordListModel::removeAssetAt(int row)
{
    if (row < 0 || row >= m_assets.size())
        return;
    beginRemoveRows({}, row, row);
    m_assets.removeAt(row);
    // Durations may be shorter than the assets, and data treats a missing entry as unknown.
    if (row < m_durations.size())
        m_durations.removeAt(row);
    // Keeps the index on the same asset. With row 3 playing, removing row 1 makes it 2; removing
    // row 3 clears it.
    if (m_playingRow == row)
        m_playingRow = -1;
    else if (m_playingRow > row)
        --m_playingRow;
    endRemoveRows();
}

void VRDRecordListModel::setPlayingRow(int row)
{
    // An unchanged row emits nothing.
    if (row == m_playingRow)
        return;
    const int before = m_playingRow;
    m_playingRow = row;
    // Both the old and the new row repaint their icon. An index of -1 or out of range is skipped.
    for (const int changed : {before, row}) {
        if (changed >= 0 && changed < m_assets.size())
            emit dataChanged(index(changed), index(changed), {PlayingRole});
    }
}

void VRDRecordListModel::setAllNeeded(bool needed)
{
    for (const auto &asset : std::as_const(m_assets))
        asset->setNeeded(needed);
    // An empty list would make the range 0 to -1, so no signal is sent.
    if (!m_assets.isEmpty())
        emit dataChanged(index(0), index(int(m_assets.size()) - 1), {NeededRole});
}

int VRDRecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_assets.size());
}

QVariant VRDRecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_assets.size())
        return {};
    const VRDAsset &asset = *m_assets.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return asset.name();
    case Qt::SizeHintRole:
        return QSize(0, kRowHeight);
    case DurationTextRole: {
        // Unknown or unreadable: the row keeps an empty time.
        const double seconds = m_durations.value(index.row());
        return seconds > 0 ? VRDAddition::stringWithDuration(seconds) : QString();
    }
    case NeededRole:
        return asset.needed();
    case PlayingRole:
        return index.row() == m_playingRow;
    default:
        return {};
    }
}

bool VRDRecordListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only NeededRole is writable; any other role, or a row past the end, is refused with false.
    if (role != NeededRole || !index.isValid() || index.row() >= m_assets.size())
        return false;
    m_assets.at(index.row())->setNeeded(value.toBool());
    emit dataChanged(index, index, {NeededRole});
    return true;
}
