#pragma once

#include "AlertView.h"
#include "AudioPlayer.h"
#include "CallRecordFiles.h"
#include "EmptyListPlaceholder.h"
#include "VRDAsset.h"
#include "ViewController.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class VRDRecordListCell;
class VRDRecordListModel;

// The call recordings of one task not yet queued: totals of what was uploaded and what
// waits, playback of each recording's AAC copy, deletion, and queueing the selected ones
// for upload.
class VRDRecordListController : public ViewController,
                                public AudioPlayerDelegate,
                                public AlertViewDelegate,
                                public EmptyDataSetSource
{
    Q_OBJECT
public:
    explicit VRDRecordListController(QWidget *parent = nullptr);
    ~VRDRecordListController() override;

    // Inputs, set by the call recorder.
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    QString taskId() const { return m_taskId; }
    void setTaskId(const QString &taskId) { m_taskId = taskId; }
    QString serialNo() const { return m_serialNo; }
    void setSerialNo(const QString &serialNo) { m_serialNo = serialNo; }
    QJsonObject userInfoDict() const { return m_userInfoDict; }
    void setUserInfoDict(const QJsonObject &answers) { m_userInfoDict = answers; }

    // Outlets and state.
    QListView *tableView() const { return m_tableView; }
    VRDRecordListModel *recordModel() const { return m_model; }
    QLabel *uploadTotalTimeLabel() const { return m_uploadTotalTimeLabel; }
    QLabel *needUploadTotalTimeLabel() const { return m_needUploadTotalTimeLabel; }
    QPushButton *uploadBtn() const { return m_uploadBtn; }
    QPushButton *selectAllBtn() const { return m_selectAllBtn; }
    QLabel *selectAllLabel() const { return m_selectAllLabel; }
    QList<std::shared_ptr<VRDAsset>> recordAssests() const { return m_recordAssests; }
    AudioPlayer *audioPlayer() const { return m_audioPlayer.get(); }
    int lastIndexPath() const { return m_lastIndexPath; }

    void updateRecordStatus();
    // What reads the folders, off the main thread: CallRecordFiles::listRecordings unless set.
    using Lister = std::function<std::optional<CallRecordFiles::Listing>(const QString &taskFolder,
                                                                         const QString &userId)>;
    void setLister(Lister lister) { m_lister = std::move(lister); }
    // A listing was started whose result has not come back yet.
    bool isListing() const { return m_listingsUnderWay > 0; }
    void upload();
    void uploadSelectedFiles();
    void selectAllFilesAction();
    void selectFilesChaged();
    void didSelectRow(int row);
    void deselectRow(int row);
    // The swipe's delete.
    void commitDeleteForRow(int row);
    // Delete on a marked row: asks first, the safe button preferred.
    void askToDeleteRow(int row);

    // AudioPlayerDelegate
    void audioPlayerReachedEndOfFile(AudioPlayer *player) override;
    // AlertViewDelegate
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    // EmptyDataSetSource
    QString titleForEmptyDataSet() override;

signals:
    // The rows and totals were rebuilt from the folders.
    void recordStatusUpdated();

protected:
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void reloadData(const QList<double> &durations);
    void stopPlayer();
    // The decoded copy of a listed recording plays, or the worker hears why not.
    void startPlayback(const QString &copy, bool decoded);
    // The row whose asset has that value (its copy's path, its package's path); -1 when none.
    int rowOf(QString (VRDAsset::*field)() const, const QString &value) const;
    void goBack();

    QString m_path;
    QString m_taskId;
    QString m_serialNo;
    QJsonObject m_userInfoDict;

    Lister m_lister = &CallRecordFiles::listRecordings;
    int m_listingsUnderWay = 0;
    int m_listGeneration = 0; // raised by each listing started; only the newest one's result is shown

    QList<std::shared_ptr<VRDAsset>> m_recordAssests;
    std::unique_ptr<AudioPlayer> m_audioPlayer;
    int m_lastIndexPath = -1;
    QString m_playingCopy; // the AAC copy the player plays
    int m_playGeneration = 0; // raised whenever playback stops or starts anew

    VRDRecordListModel *m_model = nullptr;
    VRDRecordListCell *m_cell = nullptr;
    QListView *m_tableView = nullptr;
    EmptyListPlaceholder *m_placeholder = nullptr;
    QLabel *m_uploadTotalTimeLabel = nullptr;
    QLabel *m_needUploadTotalTimeLabel = nullptr;
    QPushButton *m_uploadBtn = nullptr;
    QPushButton *m_selectAllBtn = nullptr;
    QLabel *m_selectAllLabel = nullptr;
};
