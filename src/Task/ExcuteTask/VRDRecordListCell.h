#pragma once

#include "VRDAsset.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

// A row of the recordings list: the recording's name and duration, its play mark and its
// select switch. The row's asset is shared with the list.
class VRDRecordListCell : public QWidget
{
    Q_OBJECT
public:
    static inline const QString SelectFilesChanged = QStringLiteral("SELECTFILESCHANGED");

    explicit VRDRecordListCell(QWidget *parent = nullptr);

    std::shared_ptr<VRDAsset> asset() const { return m_asset; }
    void setAsset(std::shared_ptr<VRDAsset> asset) { m_asset = std::move(asset); }

    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QPushButton *recordPlayBtn() const { return m_recordPlayBtn; }
    QPushButton *switchBtn() const { return m_switchBtn; }

    // Fills the cell from its row; selected is the table row's selection (playing).
    void updateAssetUI(bool selected);
    void setPlaying(bool playing);
    void updateDurationTime(double seconds);
    void valueChanged();

    // The round select mark of a row and of "全选"; checked means selected.
    static void styleSelectButton(QPushButton *button);

private:
    std::shared_ptr<VRDAsset> m_asset;
    QLabel *m_nameLabel;
    QLabel *m_timeLabel;
    QPushButton *m_recordPlayBtn;
    QPushButton *m_switchBtn;
};
