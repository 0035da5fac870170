#pragma once

#include "EmptyListPlaceholder.h"
#include "TaskList.h"
#include "ViewController.h"

#include <QList>
#include <QPointer>

#include <memory>

class HVNetworkTipView;
class QLabel;
class QListView;
class SegmentedControl;
class TaskListModel;
class VRDUploadStatusCell;

// The second tab: the logged-in worker's own tasks, in progress or completed, fetched whole
// from the API server.
class VRDUploadStatusController : public ViewController, public EmptyDataSetSource
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 75;
    static constexpr double HeaderHeight = 47.5;

    explicit VRDUploadStatusController(QWidget *parent = nullptr);
    ~VRDUploadStatusController() override;

    // The list request's "taskState" and the empty-list title of a segment.
    static QString taskStateForSegment(int index);
    static QString emptyTitleForSegment(int index);

    QListView *tableView() const { return m_tableView; }
    // The rows shown, drawn by the table's VRDUploadStatusCell.
    TaskListModel *taskListModel() const { return m_taskListModel; }
    QWidget *headerView() const { return m_headerView; }
    SegmentedControl *segmentedControl() const { return m_segmentedControl; }
    EmptyListPlaceholder *emptyPlaceholder() const { return m_placeholder; }
    // The overlay of the last network failure while it shows, else nullptr.
    HVNetworkTipView *networkTipView() const;
    QList<TaskListItem> arrayTaskList() const { return m_arrayTaskList; }
    int segmentIndex() const { return m_segmentIndex; }
    bool isScrollEnabled() const;
    bool allowsSelection() const { return m_allowsSelection; }

    void getMyTaskList();
    void userDidLogin();
    void userLogout();
    // Opens the task detail of a row (the segue "showExcutingTask").
    void prepareForSegue(const QString &identifier, ViewController *destination, int row);
    void updateStatus(const QString &taskId, QLabel *label);

    // EmptyDataSetSource
    QImage imageForEmptyDataSet() override;
    QString titleForEmptyDataSet() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpHeaderView();
    void segmentChanged(int index);
    void showReply(const std::shared_ptr<TaskList> &reply);
    void showList();
    void setScrollEnabled(bool enabled);
    void setAllowsSelection(bool allow);
    void rowTapped(int row);
    void removeNetworkTip();

    TaskListModel *m_taskListModel = nullptr;
    VRDUploadStatusCell *m_cell = nullptr;
    QListView *m_tableView = nullptr;
    QWidget *m_headerView = nullptr;
    SegmentedControl *m_segmentedControl = nullptr;
    EmptyListPlaceholder *m_placeholder = nullptr;
    QPointer<HVNetworkTipView> m_networkTip;
    QList<TaskListItem> m_arrayTaskList;
    int m_segmentIndex = 0;
    bool m_allowsSelection = true;
};

// Registers the list under storyboard "Task".
void registerUploadStatusScreens();
