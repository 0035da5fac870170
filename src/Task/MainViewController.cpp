/*
 * Runs the task hall: a banner carousel and a category selector above a paged task list, all on
 * one scrolling page. A list starts over in refreshTaskList, which runs on a pull, a category
 * change, or reachability coming back. It resets the page and the gathered tasks, bumps
 * m_listGeneration and requests page 1; nextPage requests the following page. Replies from an
 * earlier generation are dropped. getTaskListOver gathers the tasks, reloads or appends the
 * model's rows, and sets the footer and empty placeholder. Banners are fetched on appearance while
 * none are held, and a timer advances the carousel while the screen is shown.
 */
#include "MainViewController.h"

#include "AppConfig.h"
#include "Assets.h"
#include "Dispatch.h"
#include "HVNetworkTipView.h"
#include "ImageCache.h"
#include "ItemViews.h"
#include "KeyWindow.h"
#include "NotificationCenter.h"
#include "PageControl.h"
#include "ProgressHUD.h"
#include "Reachability.h"
#include "RefreshFooter.h"
#include "RefreshHeader.h"
#include "SegmentedControl.h"
#include "Storyboard.h"
#include "TaskListModel.h"
#include "TaskListWidget.h"
#include "UIKitVRDAddition.h"
#include "VRDCustomColor.h"
#include "VRDHelper.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDParser.h"
#include "VRDRequestRunner.h"
#include "VRDWebViewController.h"
#include "MainTableViewCell.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Translation under the "VRD" context.
QString localized(const char *text)
{
    return QCoreApplication::translate("VRD", text);
}

// A 1 px separator, coloured through a style sheet.
QFrame *hairline(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(VRDCustomColor::vrdTableCellSeparatorGrayColor().name()));
    return line;
}
} // namespace

MainViewController::MainViewController(QWidget *parent)
    : ViewController(parent)
{
    // The timer is started in viewWillAppear and stopped in viewWillDisappear, so the carousel
    // moves only while shown.
    m_timer.setInterval(CarouselIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &MainViewController::changePageIndex);
}

MainViewController::~MainViewController()
{
    // Removes the reachability observer added in viewDidLoad.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Server task type per segment: 0 gives "1", 1 gives "2", and any other index (2, or -1 with none
// selected) gives "0".
QString MainViewController::taskTypeForSegment(int index)
{
    switch (index) {
    case 0:
        return QStringLiteral("1");
    case 1:
        return QStringLiteral("2");
    default:
        return QStringLiteral("0");
    }
}

void MainViewController::viewDidLoad()
{
    setTitle(localized("任务中心"));
    m_helpButton = barButton(localized("帮助"), [this] { helpBarBtnItemAction(); });
    setRightBarButtonItem(m_helpButton);

    // Two default images; while no banner is loaded the carousel shows these, so it has two pages.
    m_imageNameArray = {QStringLiteral("banner_default"), QStringLiteral("banner_default")};
    // Pages count from 1.
    m_curPage = 1;
    m_arrayTaskList.clear();

    // Built first: the page's column below adds m_tableHeaderView.
    setUpHeaderView();

    m_taskListModel = new TaskListModel(RowHeight, this);
    m_cell = new MainTableViewCell(this);
    m_tableTask = TaskListWidget::makeTable(this, m_taskListModel, m_cell);
    ItemViews::onRowOpened(m_tableTask, this, [this](const QModelIndex &index) {
        // Rows opened while a category reloads are ignored; setAllowsSelection(true) in the reply
        // allows them again.
        if (!m_allowsSelection)
            return;
        m_tableTask->clearSelection();
        shouldShowTask(index.data(TaskListModel::TaskIdRole).toString());
    });

    // The header scrolls away with the rows: both lie on one scrolled page, the list as tall
    // as its rows (at least the rest of the page, where the empty list says why).
    m_page = new QScrollArea(this);
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setWidgetResizable(true);
    m_page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a tab stop of its own: the keys reach the segments and the rows on it, and it
    // scrolls to the one that has the focus.
    m_page->setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(m_page);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The page grows with the list, so that it scrolls.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->addWidget(m_tableHeaderView);
    column->addWidget(m_tableTask);
    m_page->setWidget(content);
    m_tableTask->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tableTask->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Any change in the row count refits the table's height to its rows.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_taskListModel, signal, this, &MainViewController::fitTableToRows);
    connect(m_taskListModel, &QAbstractItemModel::modelReset, this, &MainViewController::fitTableToRows);
    // Keys move through the rows; the page follows the current one.
    connect(m_tableTask->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (!current.isValid())
                    return;
                const QRect row = m_tableTask->visualRect(current);
                const QPoint centre = m_tableTask->viewport()->mapTo(m_page->widget(), row.center());
                // Scrolls the page with a margin of half a row around the row's centre, so that
                // the whole current row comes into view.
                m_page->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2);
            });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_page);
    // No header until the first banner reply.
    m_tableHeaderView->hide();

    // A pull at the top starts the list over, and reaching the bottom asks for the next page.
    m_refreshHeader = RefreshHeader::attach(m_page, [this] { refreshTaskList(); });
    m_refreshFooter = RefreshFooter::attach(m_page, [this] { nextPage(); });
    // The footer stays off until a reply tells whether more pages exist.
    setFooterHidden(true);
    // Installed after the header's filter, so it sees the pulls first and can hold them back.
    m_page->viewport()->installEventFilter(this);
    m_tableTask->viewport()->installEventFilter(this);
    m_networkHasError = false;
    m_placeholder = EmptyListPlaceholder::attach(m_tableTask, this);
    QPalette palette = m_placeholder->palette();
    palette.setColor(QPalette::Window, VRDCustomColor::vrdBackgroundGrayColor());
    m_placeholder->setPalette(palette);
    m_placeholder->setAutoFillBackground(true);
    // Starts the first load through the header's refresh callback.
    m_refreshHeader->beginRefreshing();

    QPointer<MainViewController> self(this);
    // The observer is added a second later. The QPointer copies keep a screen destroyed in that
    // second, or later, from being touched.
    Dispatch::after_main(1000, [self] {
        if (!self)
            return;
        NotificationCenter::defaultCenter().addObserver(
            self.data(), QString::fromLatin1(Reachability::ChangedNotification), [self](const Notification &note) {
                const int status = note.userInfo.value(QStringLiteral("status")).toInt();
                // Each change is handled on the main thread, after the notification returns.
                Dispatch::async_main([self, status] {
                    if (self)
                        self->reachabilityChanged(status);
                });
            });
    });
}

void MainViewController::setUpHeaderView()
{
    const int width = KeyWindow::screenSize().width();
    m_tableHeaderView = new QWidget(this);
    // The banner keeps a 750:388 aspect of the screen width, plus 44 px for the segments. A 375 px
    // wide screen gives 194 + 44 = 238 px.
    m_tableHeaderView->setFixedHeight(width * 388 / 750 + 44);

    m_bannerScrollView = new PagingView(m_tableHeaderView);
    // This controller supplies the pages and hears taps and page changes. The carousel wraps
    // around.
    m_bannerScrollView->setInfiniteScrolling(true);
    m_bannerScrollView->setDataSource(this);
    m_bannerScrollView->setDelegate(this);

    m_pageControl = new PageControl(m_bannerScrollView);
    m_pageControl->setPageIndicatorImage(Assets::imageNamed(QStringLiteral("PageIndicator")));
    m_pageControl->setCurrentPageIndicatorImage(Assets::imageNamed(QStringLiteral("CurrentPageIndicator")));

    m_segmentedControl = TaskListWidget::makeSegmentedControl(
        {localized("语音任务"), localized("图像任务"), localized("其他任务")}, 14, m_tableHeaderView);
    m_segmentedControl->setFixedHeight(44);
    // Starts on voice tasks, server type "1".
    m_segmentedControl->setSelectedSegmentIndex(0);
    connect(m_segmentedControl, &SegmentedControl::valueChanged, this, &MainViewController::segmentChanged);

    auto *layout = new QVBoxLayout(m_tableHeaderView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bannerScrollView, 1);
    layout->addWidget(hairline(m_tableHeaderView));
    layout->addWidget(m_segmentedControl);
    layout->addWidget(hairline(m_tableHeaderView));
}

void MainViewController::viewWillAppear(bool)
{
    // Back on the list: the row the worker opened is marked, as in every list.
    ItemViews::markCurrentRow(m_tableTask);
    // The timer is only restarted when stopped, so coming back does not reset a running interval.
    if (!m_timer.isActive())
        m_timer.start();
    // An empty banner reply leaves m_bannerItems empty, so the next appearance asks again.
    if (m_bannerItems.isEmpty()) {
        QPointer<MainViewController> self(this);
        Dispatch::async_main([self] {
            if (self)
                self->getBannerInfo();
        });
    }
}

void MainViewController::viewWillDisappear(bool)
{
    m_timer.stop();
}

void MainViewController::fitTableToRows()
{
    // The table is at least as tall as the page below the header, so the empty placeholder fills
    // it. For example, 3 rows of RowHeight in a taller viewport still take the rest of the page.
    const int rows = m_taskListModel->rowCount() * RowHeight;
    const int header = m_tableHeaderView->isHidden() ? 0 : m_tableHeaderView->height();
    m_tableTask->setFixedHeight(qMax(rows, m_page->viewport()->height() - header));
}

bool MainViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_page && watched == m_page->viewport() && event->type() == QEvent::Resize)
        fitTableToRows();
    // The wheel over the rows scrolls the page (and pulls it past its top).
    if (m_tableTask && watched == m_tableTask->viewport() && event->type() == QEvent::Wheel) {
        // The event is sent on to the page and consumed, so the table, which has no scroll bars,
        // never scrolls by itself.
        QCoreApplication::sendEvent(m_page->viewport(), event);
        return true;
    }
    // While the first page loads the pull-to-refresh takes no touches.
    if (m_page && watched == m_page->viewport() && !m_refreshHeader->isEnabled()) {
        switch (event->type()) {
        case QEvent::Wheel:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            return true;
        default:
            break;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void MainViewController::segmentChanged(int)
{
    // The HUD stays up until getTaskListOver hides it.
    ProgressHUD::setOffsetFromCenter(QPoint(0, 50));
    ProgressHUD::show(localized("加载中"), ProgressHUD::MaskNone);
    // The rows of the category left go at once: they do not stand under the new one's name.
    m_categoryLoading = true;
    // The old rows go before the request. Selection stays off until the reply, so no row of the
    // old category can be opened.
    m_taskListModel->reload({});
    refreshTaskList();
    setAllowsSelection(false);
}

void MainViewController::setFirstPageLoading(bool loading)
{
    // Segments and pulls are locked while page 1 loads.
    m_segmentedControl->setUserInteractionEnabled(!loading);
    m_refreshHeader->setEnabled(!loading);
}

void MainViewController::setAllowsSelection(bool allow)
{
    m_allowsSelection = allow;
    m_tableTask->setSelectionMode(allow ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
}

void MainViewController::setFooterHidden(bool hidden)
{
    m_refreshFooter->setEnabledFooter(!hidden);
}

void MainViewController::refreshTaskList()
{
    // m_rowsStale makes the reply replace the rows rather than append to them. The generation bump
    // makes any reply still on its way for the old list be dropped.
    setFirstPageLoading(true);
    setFooterHidden(true);
    m_curPage = 1;
    m_arrayTaskList.clear();
    m_rowsStale = true;
    ++m_listGeneration;
    getTaskList();
}

void MainViewController::nextPage()
{
    // The reply overwrites m_curPage with the server's currentPage when it carries page info.
    ++m_curPage;
    getTaskList();
}

void MainViewController::getTaskList()
{
    const QString page = QString::number(m_curPage);
    const QString type = taskTypeForSegment(m_segmentedControl->selectedSegmentIndex());
    // The first lambda requests and parses, and the second handles the parsed reply.
    VRDRequestRunner::onGlobalQueue(
        this,
        [page, type] { return VRDParser::parserTaskList(VRDInterface().taskList(page, QString::number(PageSize), type)); },
        [this, generation = m_listGeneration](const std::shared_ptr<TaskList> &reply) {
            // A page of a list that has since started over (a pull, another category) is not this list's.
            if (generation != m_listGeneration) {
                VRDLogInfo(QStringLiteral("task list: an answer for an earlier list dropped"));
                return;
            }
            getTaskListOver(reply);
        });
}

void MainViewController::getTaskListOver(const std::shared_ptr<TaskList> &reply)
{
    m_networkHasError = false;
    m_refreshHeader->endRefreshing();
    m_refreshFooter->endRefreshing();
    // A network error is kept for the empty list's text; any other error is shown as a toast.
    // Either way no tasks are added, but page info is still applied.
    if (reply->hasError()) {
        if (reply->networkErr()) {
            m_networkHasError = true;
            m_errorMsg = reply->errorDescription();
        } else {
            VRDAddition::showToastWithInformation(this, reply->errorDescription());
        }
        VRDLogError(QStringLiteral("task list page %1: %2").arg(m_curPage).arg(reply->errorDescription()));
    }
    if (const std::shared_ptr<PageInfo> info = reply->pageInfo()) {
        m_curPage = info->currentPage;
        // A negative total is read as 0 pages.
        m_totalPage = uint(qMax(0, info->totalPage));
    }
    if (ProgressHUD::current())
        ProgressHUD::hide();
    m_categoryLoading = false;
    if (!reply->hasError())
        m_arrayTaskList.append(reply->list());

    setAllowsSelection(true);
    // Rows are only ever appended, or all dropped by a reload from page 1.
    const int shown = m_taskListModel->rowCount();
    // For example, with 20 rows shown and 40 tasks gathered, tasks 20 to 39 are appended. A stale
    // list, or more rows than tasks, reloads everything.
    if (m_rowsStale || shown > m_arrayTaskList.size())
        m_taskListModel->reload(m_arrayTaskList);
    else
        m_taskListModel->append(m_arrayTaskList.mid(shown));
    m_rowsStale = false;
    // After the rows: emptying the table on the way hides the footer.
    setFooterHidden(qint64(m_curPage) >= qint64(m_totalPage));
    m_placeholder->reloadEmptyDataSet();
    setFirstPageLoading(false);
}

QString MainViewController::titleForEmptyDataSet()
{
    // An empty list never shows the footer.
    setFooterHidden(true);
    // The reply's description is used when it has one, otherwise a generic no-connection text.
    if (m_networkHasError)
        return m_errorMsg.isEmpty() ? localized("无法连接网络") : m_errorMsg;
    return localized("暂无任务");
}

void MainViewController::reachabilityChanged(int status)
{
    // Any reachable status clears the error and, a second later, starts the list over through the
    // refresh header.
    if (status != Reachability::NotReachable) {
        m_networkHasError = false;
        QPointer<MainViewController> self(this);
        Dispatch::after_main(1000, [self] {
            if (self)
                self->m_refreshHeader->beginRefreshing();
        });
    } else {
        m_networkHasError = true;
        // Loss of network keeps the rows and only updates the placeholder's text.
        m_placeholder->reloadEmptyDataSet();
    }
}

void MainViewController::shouldShowTask(const QString &taskId)
{
    // An empty id opens nothing, and neither does a null detail screen.
    if (taskId.isEmpty())
        return;
    if (ViewController *detail = TaskListWidget::makeTaskDetail(taskId))
        TaskListWidget::push(this, detail);
}

// ---- banners ----

void MainViewController::getBannerInfo()
{
    // A failed parse yields an empty list, which still shows the header, with its default images.
    VRDRequestRunner::onGlobalQueue(
        this, [] { return VRDParser::parserBannerInfo(VRDInterface().getBanner()).value_or(QList<VRDBannerItem>()); },
        [this](const QList<VRDBannerItem> &banners) { showBannerReply(banners); });
}

void MainViewController::showBannerReply(const QList<VRDBannerItem> &items)
{
    m_bannerItems = items;
    // Falls back to the two default images when there are no banners, as numberOfPagesInPagingView
    // does.
    m_pageControl->setNumberOfPages(int(m_bannerItems.isEmpty() ? m_imageNameArray.size() : m_bannerItems.size()));
    m_bannerScrollView->reloadData();
    m_tableHeaderView->show();
    fitTableToRows();
}

int MainViewController::numberOfPagesInPagingView(PagingView *)
{
    return int(m_bannerItems.isEmpty() ? m_imageNameArray.size() : m_bannerItems.size());
}

QWidget *MainViewController::pageAtIndex(PagingView *view, int index)
{
    auto *page = qobject_cast<QLabel *>(view->dequeueReusablePage());
    if (!page) {
        page = new QLabel(view);
        page->setScaledContents(true);
    }
    page->resize(view->size());
    // Default images cycle by index. With two names, page 3 gets the second.
    const QImage placeholder = Assets::imageNamed(m_imageNameArray.at(index % m_imageNameArray.size()));
    // A page past the loaded banners shows only its default image.
    if (index < m_bannerItems.size())
        ImageCache::setImageWithURL(page, QUrl(m_bannerItems.at(index).img()), placeholder);
    else
        page->setPixmap(QPixmap::fromImage(placeholder));
    return page;
}

void MainViewController::changePageIndex()
{
    const int n = numberOfPagesInPagingView(m_bannerScrollView);
    // With one page or none, the carousel does not advance.
    if (n <= 1)
        return;
    // Wraps around: with 3 pages, page 2 is followed by page 0.
    const int next = (m_pageControl->currentPage() + 1) % n;
    m_pageControl->setCurrentPage(next);
    m_bannerScrollView->scrollToPage(next, true);
}

void MainViewController::didScrollToPage(PagingView *, int index)
{
    m_pageControl->setCurrentPage(index);
}

void MainViewController::didTapOnPage(PagingView *view, int index)
{
    if (index < 0 || index >= m_bannerItems.size())
        return;
    const VRDBannerItem banner = m_bannerItems.at(index);
    if (banner.url().isEmpty())
        return;
    // The carousel takes no taps for 500 ms, so one quick double tap opens one page.
    view->setEnabled(false);
    QPointer<PagingView> paging(view);
    Dispatch::after_main(500, [paging] {
        if (paging)
            paging->setEnabled(true);
    });
    // A type 2 banner's url is a task id; a type 1 banner's url is a web address longer than 4
    // characters. Other types open nothing.
    if (banner.itemType() == 2) {
        shouldShowTask(banner.url());
    } else if (banner.itemType() == 1 && banner.url().size() > 4) {
        // Only web pages: a banner must not open local files or other schemes in the app.
        const QUrl url(banner.url(), QUrl::StrictMode);
        if (VRDHelper::isWebURL(url))
            pushWebPage(url, QString());
        else
            VRDLogError(QStringLiteral("banner address refused: %1").arg(banner.url()));
    }
}

void MainViewController::helpBarBtnItemAction()
{
    // One page per press. Not by turning the button off: that would move the focus off it,
    // and back from the page the focus returns to the button.
    if (m_helpOpening)
        return;
    m_helpOpening = true;
    pushWebPage(QUrl(AppConfig::instance().value(QStringLiteral("hosts.web")) + QStringLiteral("device/question_ios.html")),
                localized("常见问题"));
    m_helpOpening = false;
}

void MainViewController::pushWebPage(const QUrl &url, const QString &title)
{
    auto *web = new VRDWebViewController;
    web->setUrl(url);
    // An empty title leaves the web page's title unset.
    if (!title.isEmpty())
        web->setTitle(title);
    TaskListWidget::push(this, web);
}

void registerMainScreens()
{
    // The "Main" screen is built on demand by this factory.
    Storyboard::registerScreen(QStringLiteral("Main"), QStringLiteral("MainViewController"),
                               [] { return new MainViewController; });
}
