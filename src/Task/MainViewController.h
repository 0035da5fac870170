#pragma once

#include "EmptyListPlaceholder.h"
#include "PagingView.h"
#include "TaskList.h"
#include "VRDBannerItem.h"
#include "ViewController.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

class MainTableViewCell;
class PageControl;
class QListView;
class QScrollArea;
class QToolButton;
class RefreshFooter;
class RefreshHeader;
class SegmentedControl;
class TaskListModel;
struct Notification;

// The first tab: the public task hall. A banner carousel, the task categories and the tasks
// of the chosen category page by page.
class MainViewController : public ViewController,
                           public PagingViewDataSource,
                           public PagingViewDelegate,
                           public EmptyDataSetSource
{
    Q_OBJECT
public:
    static constexpr int PageSize = 10;
    static constexpr int RowHeight = 117;
    static constexpr int CarouselIntervalMs = 5000;

    explicit MainViewController(QWidget *parent = nullptr);
    ~MainViewController() override;

    // The list request's "type" for a category segment.
    static QString taskTypeForSegment(int index);

    QListView *tableTask() const { return m_tableTask; }
    // The scrolled page: the header (banners and categories) above the rows.
    QScrollArea *page() const { return m_page; }
    // The rows shown, drawn by the table's MainTableViewCell.
    TaskListModel *taskListModel() const { return m_taskListModel; }
    PagingView *bannerScrollView() const { return m_bannerScrollView; }
    PageControl *pageControl() const { return m_pageControl; }
    QWidget *tableHeaderView() const { return m_tableHeaderView; }
    SegmentedControl *segmentedControl() const { return m_segmentedControl; }
    RefreshHeader *refreshHeader() const { return m_refreshHeader; }
    RefreshFooter *refreshFooter() const { return m_refreshFooter; }
    EmptyListPlaceholder *emptyPlaceholder() const { return m_placeholder; }
    QToolButton *helpBarButton() const { return m_helpButton; }

    QList<TaskListItem> arrayTaskList() const { return m_arrayTaskList; }
    QStringList imageNameArray() const { return m_imageNameArray; }
    QList<VRDBannerItem> bannerItems() const { return m_bannerItems; }
    int curPage() const { return m_curPage; }
    uint totalPage() const { return m_totalPage; }
    QString errorMsg() const { return m_errorMsg; }
    bool networkHasError() const { return m_networkHasError; }
    bool isCarouselRunning() const { return m_timer.isActive(); }
    bool allowsSelection() const { return m_allowsSelection; }

    void refreshTaskList();
    void nextPage();
    void getBannerInfo();
    void changePageIndex();
    void shouldShowTask(const QString &taskId);
    void helpBarBtnItemAction();
    // The reachability monitor's report: 0 no network, otherwise reachable.
    void reachabilityChanged(int status);

    // PagingViewDataSource / PagingViewDelegate
    int numberOfPagesInPagingView(PagingView *) override;
    QWidget *pageAtIndex(PagingView *view, int index) override;
    void didScrollToPage(PagingView *, int index) override;
    void didTapOnPage(PagingView *view, int index) override;

    // EmptyDataSetSource
    QString titleForEmptyDataSet() override;
    bool emptyDataSetShouldDisplay() override { return !m_categoryLoading; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpHeaderView();
    void fitTableToRows();
    void segmentChanged(int index);
    void getTaskList();
    void getTaskListOver(const std::shared_ptr<TaskList> &reply);
    void setFirstPageLoading(bool loading);
    void setAllowsSelection(bool allow);
    void setFooterHidden(bool hidden);
    void showBannerReply(const QList<VRDBannerItem> &items);
    void pushWebPage(const QUrl &url, const QString &title);

    TaskListModel *m_taskListModel = nullptr;
    MainTableViewCell *m_cell = nullptr;
    QListView *m_tableTask = nullptr;
    QScrollArea *m_page = nullptr;
    PagingView *m_bannerScrollView = nullptr;
    PageControl *m_pageControl = nullptr;
    QWidget *m_tableHeaderView = nullptr;
    SegmentedControl *m_segmentedControl = nullptr;
    RefreshHeader *m_refreshHeader = nullptr;
    RefreshFooter *m_refreshFooter = nullptr;
    EmptyListPlaceholder *m_placeholder = nullptr;
    QToolButton *m_helpButton = nullptr;
    bool m_helpOpening = false;

    QList<TaskListItem> m_arrayTaskList;
    QStringList m_imageNameArray;
    QList<VRDBannerItem> m_bannerItems;
    int m_curPage = 1;
    uint m_totalPage = 0;
    QString m_errorMsg;
    QTimer m_timer;
    bool m_networkHasError = false;
    bool m_allowsSelection = true;
    bool m_rowsStale = false; // the rows shown belong to a list since emptied
    bool m_categoryLoading = false; // another category's first page is on its way
    quint64 m_listGeneration = 0; // a new one each time the list starts over from page 1
};

// Registers the hall under storyboard "Main".
void registerMainScreens();
