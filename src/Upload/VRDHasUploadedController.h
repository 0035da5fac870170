#pragma once

#include "AlertView.h"
#include "EmptyListPlaceholder.h"
#include "VRDTaskFileManager.h"
#include "ViewController.h"

#include <QMap>

class QListView;
class QToolButton;
class VRDHasUploadedCell;
class VRDHasUploadedModel;

// The current user's uploaded files that are on the disk, grouped by task; deletes the files of
// one task or of all tasks from the disk and from the captured-file store. A finished record
// whose file has gone (the settings' clear removes files only) is not shown, and goes with the
// deletion of its task or of all. The store's work (the deletions and the read of a long table)
// runs on a thread of its own; the rows follow when it is done.
class VRDHasUploadedController : public ViewController, public EmptyDataSetSource, public AlertViewDelegate
{
    Q_OBJECT
public:
    static constexpr int ClearAllTag = 7890;
    static constexpr int SectionTagBase = 8000;

    explicit VRDHasUploadedController(QWidget *parent = nullptr);

    VRDTaskFileItemList uploadedItems() const { return m_uploadedItems; }
    QMap<QString, VRDTaskFileItemList> uploadedFileDict() const { return m_uploadedFileDict; }
    QListView *tableView() const { return m_tableView; }
    VRDHasUploadedModel *uploadedModel() const { return m_model; }

    // Returns at once; the rows arrive later.
    void reloadView();
    // A deletion or read has not reached the list yet.
    bool isReloading() const { return m_pendingReads > 0; }
    static QMap<QString, VRDTaskFileItemList> uploadedDictGroupByTask(const VRDTaskFileItemList &items);
    void removeUploadedFilesInSection(int section);
    void clearUploadedFiles();
    void clearAction();
    void deleteSectionAction(int section);
    // The task's cached title, or "未知任务".
    static QString sectionTitle(const QString &taskId);

    // AlertViewDelegate
    void clickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

    // EmptyDataSetSource
    QImage imageForEmptyDataSet() override;
    QString titleForEmptyDataSet() override;
    bool emptyDataSetShouldDisplay() override { return m_listed; }

protected:
    void viewDidLoad() override;

private:
    struct Listing;
    // Deletes the items (the files and their records), then reads the list again.
    void removeAndReload(const VRDTaskFileItemList &items);
    void showListing(Listing &listing);

    VRDTaskFileItemList m_uploadedItems;
    QMap<QString, VRDTaskFileItemList> m_uploadedFileDict;
    QMap<QString, VRDTaskFileItemList> m_goneByTask; // finished records without their file
    VRDHasUploadedModel *m_model = nullptr;
    VRDHasUploadedCell *m_cell = nullptr;
    QListView *m_tableView = nullptr;
    QToolButton *m_clearButton = nullptr;
    EmptyListPlaceholder *m_placeholder = nullptr;
    int m_pendingReads = 0;
    bool m_listed = false; // a read has arrived: "nothing uploaded" is known, not assumed
};
