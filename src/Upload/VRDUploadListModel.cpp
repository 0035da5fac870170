/*
 * Holds a copy of the store's waiting or failed list and answers the view's roles from each
 * record's live fields. reload takes the copy, sums the sizes and picks the uploading row;
 * itemChanged and setShownProgress then update single rows through dataChanged. rowOf tries the
 * uploading row before searching the whole list. The uploading row is taller, so moving it emits a
 * height change for its old and new rows.
 */
#include "VRDUploadListModel.h"

#include "VRDHelper.h"

#include <QSize>

VRDUploadListModel::VRDUploadListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

quint64 VRDUploadListModel::listedSize(const VRDTaskFileItem &item)
{
    // Asking the file system for each of thousands of rows costs more than a frame.
    const std::optional<quint64> stored = item.readFileSize();
    // A stored size of 0, or none, falls back to the file's own: stored 0 with a 2048-byte file
    // gives 2048.
    return stored && *stored > 0 ? *stored : item.fileSize();
}

void VRDUploadListModel::reload(const VRDTaskFileItemList &items, bool failed)
{
    beginResetModel();
    m_items = items;
    m_failed = failed;
    m_totalSize = 0;
    for (const VRDTaskFileItemPtr &item : std::as_const(m_items))
        m_totalSize += listedSize(*item);
    // Only the waiting list has an uploading row.
    if (!failed) {
        // Scanning from the end picks the last row that is sending and not given up.
        for (int row = int(m_items.size()) - 1; row >= 0; --row) {
            const VRDTaskFileItem &item = *m_items.at(row);
            if (item.state() != VRDTaskFileStateGivenUp && item.progress() > 0) {
                m_uploadingIndex = row;
                break;
            }
        }
    }
    endResetModel();
}

int VRDUploadListModel::rowOf(const VRDTaskFileItemPtr &item) const
{
    // The running upload mostly stays on its row.
    if (m_uploadingIndex >= 0 && m_uploadingIndex < m_items.size() && m_items.at(m_uploadingIndex) == item)
        return m_uploadingIndex;
    // Matches by pointer; a record that is not listed gives -1.
    return int(m_items.indexOf(item));
}

void VRDUploadListModel::setUploadingIndex(int row)
{
    // No change, no signal.
    if (row == m_uploadingIndex)
        return;
    const int before = m_uploadingIndex;
    m_uploadingIndex = row;
    // Their heights change.
    for (const int changed : {before, row}) {
        // The old row may be -1 or past a list that has since shrunk; the bounds check skips it.
        if (changed >= 0 && changed < m_items.size())
            emit dataChanged(index(changed), index(changed), {Qt::SizeHintRole});
    }
}

int VRDUploadListModel::itemChanged(const VRDTaskFileItemPtr &item)
{
    const int row = rowOf(item);
    if (row < 0)
        return -1;
    // A new report from the record ends the drawn override, so ProgressRole reads the record's own
    // level until the next setShownProgress.
    if (m_shownItem == item)
        m_shownItem.reset();
    // The same test as in reload, so a report moves the uploading row to the sending record.
    if (!m_failed && item->state() != VRDTaskFileStateGivenUp && item->progress() > 0)
        setUploadingIndex(row);
    // Without the size hint (unless the row's height changed above): the view keeps its layout.
    emit dataChanged(index(row), index(row),
                     {Qt::DisplayRole, SizeTextRole, StatusRole, ProgressRole, ProgressVisibleRole});
    return row;
}

void VRDUploadListModel::setShownProgress(const VRDTaskFileItemPtr &item, double progress)
{
    m_shownItem = item;
    m_shownProgress = progress;
    const int row = rowOf(item);
    // Only the bar changes: no height or text roles are sent.
    if (row >= 0)
        emit dataChanged(index(row), index(row), {ProgressRole});
}

int VRDUploadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant VRDUploadListModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index from before a reset that shrank the list.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const int row = index.row();
    const VRDTaskFileItem &item = *m_items.at(row);
    if (role == Qt::SizeHintRole)
        return QSize(0, m_failed ? kFailedRowHeight : row == m_uploadingIndex ? kUploadingRowHeight : kRowHeight);
    if (role == Qt::DisplayRole)
        return item.fileName();
    const bool givenUp = item.state() == VRDTaskFileStateGivenUp;
    // The service has it; only its move is left.
    const bool sent = !m_failed && item.state() == VRDTaskFileStateReported;
    // A reported file counts as complete, whatever its stored progress.
    const double progress = sent ? 1.0 : item.progress();
    // Example: a waiting-list record at progress 0.4 that is not given up is sending and shows its
    // bar.
    const bool sending = !m_failed && !givenUp && progress > 0;
    switch (role) {
    case SizeTextRole: {
        const QString size = VRDHelper::readableFileSize(listedSize(item));
        if (m_failed)
            return size;
        if (sent)
            return QString(size + QLatin1Char('/') + size);
        // A sending file shows the bytes written over its size; one not yet started shows "0KB"
        // over its size.
        return QString((sending ? VRDHelper::readableFileSize(item.totalBytesWritten()) : QStringLiteral("0KB"))
                       + QLatin1Char('/') + size);
    }
    case StatusRole:
        // The failed list has no status, so the role returns an empty value there.
        return m_failed ? QVariant() : QVariant(givenUp ? GivenUp : sending ? Sending : Waiting);
    case ProgressVisibleRole:
        return sending;
    case ProgressRole:
        // The override applies only to the record it was set for and only while that record is not
        // reported; otherwise a row that is not sending reads 0.
        return m_shownItem.get() == &item && !sent ? m_shownProgress : (sending ? progress : 0.0);
    default:
        return {};
    }
}
