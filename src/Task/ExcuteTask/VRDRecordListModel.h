#pragma once

#include "VRDAsset.h"

#include <QAbstractListModel>

#include <memory>

// The rows of the recordings list: each recording's asset (shared with the screen, which reads
// its selection), its duration as read off the main thread, and which row is playing.
class VRDRecordListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        DurationTextRole = Qt::UserRole + 1, // "00:00:12"; empty while the duration is unknown
        NeededRole,                          // selected for upload
        PlayingRole,                         // the row's recording is playing
    };

    static constexpr int kRowHeight = 50;

    explicit VRDRecordListModel(QObject *parent = nullptr);

    // durations: seconds per row, 0 for a copy that is missing or unreadable.
    void reload(const QList<std::shared_ptr<VRDAsset>> &assets, const QList<double> &durations);
    std::shared_ptr<VRDAsset> assetAt(int row) const { return m_assets.value(row); }

    // The row leaves the list at once (its files are gone; the folders are read again later).
    void removeAssetAt(int row);

    int playingRow() const { return m_playingRow; }
    // -1: none plays.
    void setPlayingRow(int row);
    void setAllNeeded(bool needed);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    QList<std::shared_ptr<VRDAsset>> m_assets;
    QList<double> m_durations;
    int m_playingRow = -1;
};
