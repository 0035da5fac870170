#pragma once

#include "EmptyListPlaceholder.h"
#include "VRDTaskFileManager.h"
#include "ViewController.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <optional>

class QLabel;
class QListView;
class SegmentedControl;
class VRDUploadFieldCell;
class VRDUploadListModel;
class VRDUploadProgressCell;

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

    VRDTaskFileItemList uploadingArr() const;
    int uploadingIndex() const;
    SegmentedControl *segmentHeaderView() const { return m_segmentHeaderView; }
    QLabel *footerLabelNetSpeed() const { return m_footerLabelNetSpeed; }
    QLabel *footerLabelFilesSize() const { return m_footerLabelFilesSize; }
    QLabel *footerLabelFilesSizeTitile() const { return m_footerLabelFilesSizeTitile; }
    QLabel *tipLabel() const { return m_tipLabel; }
    QListView *uploadTableView() const { return m_uploadTableView; }
    VRDUploadListModel *uploadModel() const { return m_model; }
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
    int titleFontSizeForEmptyDataSet() override { return 18; }
    QColor backgroundColorForEmptyDataSet() override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void segmentChanged();
    void didSelectRow(int row);

    VRDUploadListModel *m_model = nullptr;
    VRDUploadProgressCell *m_progressCell = nullptr;
    VRDUploadFieldCell *m_fieldCell = nullptr;
    QVariantAnimation m_barAnimation; // moves the sending row's bar to its new level
    VRDTaskFileItemPtr m_barItem;
    SegmentedControl *m_segmentHeaderView = nullptr;
    QLabel *m_footerLabelNetSpeed = nullptr;
    QLabel *m_footerLabelFilesSize = nullptr;
    QListView *m_uploadTableView = nullptr;
    QLabel *m_footerLabelFilesSizeTitile = nullptr;
    QLabel *m_tipLabel = nullptr;
    EmptyListPlaceholder *m_placeholder = nullptr;
    QDateTime m_lastTime;
    quint32 m_number = 0;
    QTimer *m_timer = nullptr;
};

// The upload screens in the storyboard "Main".
void registerUploadScreens();
