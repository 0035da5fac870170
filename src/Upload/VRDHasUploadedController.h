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

// The current user's uploaded files grouped by task; deletes the files of one task or of all
// tasks from the disk and from the captured-file store.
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

    void reloadView();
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

protected:
    void viewDidLoad() override;

private:
    void removeItems(const VRDTaskFileItemList &items);

    VRDTaskFileItemList m_uploadedItems;
    QMap<QString, VRDTaskFileItemList> m_uploadedFileDict;
    VRDHasUploadedModel *m_model = nullptr;
    VRDHasUploadedCell *m_cell = nullptr;
    QListView *m_tableView = nullptr;
    QToolButton *m_clearButton = nullptr;
    EmptyListPlaceholder *m_placeholder = nullptr;
};
