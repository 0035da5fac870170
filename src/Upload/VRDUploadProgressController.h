#pragma once

#include "EmptyListPlaceholder.h"
#include "VRDTaskFileManager.h"
#include "ViewController.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <optional>

class QLabel;
class QListWidget;
class SegmentedControl;

// What the background upload still has to do: the waiting list (segment 0) and the failed
// list (segment 1), the running file's progress, the listed files' size, the device's sending
// speed and a tip about mobile data. Tapping a failed file puts it back into the upload. While
// it shows, it is the captured-file store's delegate.
class VRDUploadProgressController : public ViewController,
                                    public VRDTaskFileManagerDelegate,
                                    public EmptyDataSetSource
{
    Q_OBJECT
public:
    explicit VRDUploadProgressController(QWidget *parent = nullptr);
    ~VRDUploadProgressController() override;

    VRDTaskFileItemList uploadingArr() const { return m_uploadingArr; }
    int uploadingIndex() const { return m_uploadingIndex; }
    SegmentedControl *segmentHeaderView() const { return m_segmentHeaderView; }
    QLabel *footerLabelNetSpeed() const { return m_footerLabelNetSpeed; }
    QLabel *footerLabelFilesSize() const { return m_footerLabelFilesSize; }
    QLabel *footerLabelFilesSizeTitile() const { return m_footerLabelFilesSizeTitile; }
    QLabel *tipLabel() const { return m_tipLabel; }
    QListWidget *uploadTableView() const { return m_uploadTableView; }
    QTimer *timer() const { return m_timer; }

    void getUploadingArray();
    void reloadTableView();
    void setSegmentView();
    void handleTipUI();
    void retryUpload(int row);
    void checkNetworkflow();
    // One speed tick with a counter reading taken at now; nothing when the reading failed.
    void checkNetworkflow(std::optional<quint32> sentBytes, const QDateTime &now);

    // VRDTaskFileManagerDelegate
    void taskFileItemDidChangeProgress(const std::shared_ptr<VRDTaskFileItem> &item) override;
    void taskFileUploadingItemsDidChange() override;

    // EmptyDataSetSource
    QImage imageForEmptyDataSet() override;
    QString titleForEmptyDataSet() override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void segmentChanged();
    void reloadRows();
    QWidget *cellForRow(int row);
    void didSelectRow(int row);

    VRDTaskFileItemList m_uploadingArr;
    int m_uploadingIndex = -1;
    SegmentedControl *m_segmentHeaderView = nullptr;
    QLabel *m_footerLabelNetSpeed = nullptr;
    QLabel *m_footerLabelFilesSize = nullptr;
    QListWidget *m_uploadTableView = nullptr;
    QLabel *m_footerLabelFilesSizeTitile = nullptr;
    QLabel *m_tipLabel = nullptr;
    EmptyListPlaceholder *m_placeholder = nullptr;
    QDateTime m_lastTime;
    quint32 m_number = 0;
    QTimer *m_timer = nullptr;
    QDateTime m_lastUploadDate;
};

// The upload screens in the storyboard "Main".
void registerUploadScreens();
