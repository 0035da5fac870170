#pragma once

#include "VRDTaskFileManager.h"

#include <QAbstractListModel>

// The rows of the upload-progress screen: a copy of the store's waiting or failed list, read
// again on each reload. The rows show the records' own live fields, so a progress report
// only needs its one row told (itemChanged), whatever the length of the list.
class VRDUploadListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        SizeTextRole = Qt::UserRole + 1, // "sent/size", "0KB/size", or the size in the failed list
        StatusRole,                      // Status, waiting list only
        ProgressRole,                    // the bar's level, 0 to 1
        ProgressVisibleRole,             // whether the row shows its bar
    };

    // A waiting-list row's status (stored on the cell on the phone).
    enum Status { Sending = 0, Waiting = 1, GivenUp = 2 };

    static constexpr int kRowHeight = 50;
    static constexpr int kUploadingRowHeight = 63; // 62.5 on the phone
    static constexpr int kFailedRowHeight = 60;

    explicit VRDUploadListModel(QObject *parent = nullptr);

    // A new copy of a list: the failed one or the waiting one.
    void reload(const VRDTaskFileItemList &items, bool failed);
    VRDTaskFileItemList items() const { return m_items; }
    VRDTaskFileItemPtr itemAt(int row) const { return m_items.value(row); }
    bool isFailedList() const { return m_failed; }
    // Sum of the listed files' sizes, taken at reload.
    quint64 totalSize() const { return m_totalSize; }
    // The row that last showed a running upload; -1 before any.
    int uploadingIndex() const { return m_uploadingIndex; }

    // The record's fields changed: its row (when listed) shows them, and becomes the uploading
    // row when it is sending. Returns the row, or -1.
    int itemChanged(const VRDTaskFileItemPtr &item);
    // The bar of the row is drawn at this level until the record's next report or a reload
    // (for a bar that moves over a short time to the record's level).
    void setShownProgress(const VRDTaskFileItemPtr &item, double progress);

    // The size a record stands for: the one stored with its row (a queued file does not change)
    // or, without one, the file's own.
    static quint64 listedSize(const VRDTaskFileItem &item);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    int rowOf(const VRDTaskFileItemPtr &item) const;
    void setUploadingIndex(int row);

    VRDTaskFileItemList m_items;
    bool m_failed = false;
    quint64 m_totalSize = 0;
    int m_uploadingIndex = -1;
    VRDTaskFileItemPtr m_shownItem; // the record whose bar is drawn at m_shownProgress
    double m_shownProgress = 0;
};
