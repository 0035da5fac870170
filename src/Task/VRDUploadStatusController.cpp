/*
 * Shows the worker's own task list in two segments, fetched from the service by a state code.
 * getMyTaskList runs the request on a background queue and hands the reply to showReply. showReply
 * fills m_arrayTaskList, and showList passes it to the model and the empty-list placeholder.
 * Login, logout and re-fetch notifications can arrive on any thread and are forwarded to the GUI
 * thread. While a segment switch is loading, the segments and row selection are disabled;
 * showReply enables them again. A tapped row opens the task detail with that row's task id.
 */
#include "VRDUploadStatusController.h"

#include "AppDelegate.h"
#include "Assets.h"
#include "Dispatch.h"
#include "HVNetworkTipView.h"
#include "ItemViews.h"
#include "KeyWindow.h"
#include "NotificationCenter.h"
#include "ProgressHUD.h"
#include "SegmentedControl.h"
#include "Storyboard.h"
#include "TaskListModel.h"
#include "TaskListWidget.h"
#include "UIKitVRDAddition.h"
#include "VRDCustomColor.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDObject.h"
#include "VRDParser.h"
#include "VRDRequestRunner.h"
#include "VRDTaskHelper.h"
#include "VRDUploadStatusCell.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
QString localized(const char *text)
{
    return QCoreApplication::translate("VRD", text);
}
} // namespace

VRDUploadStatusController::VRDUploadStatusController(QWidget *parent)
    : ViewController(parent)
{
}

VRDUploadStatusController::~VRDUploadStatusController()
{
    // Observers are registered with this controller, so they are removed before it is destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString VRDUploadStatusController::taskStateForSegment(int index)
{
    // Segment 1 asks for state "3"; any other index asks for "1".
    return index == 1 ? QStringLiteral("3") : QStringLiteral("1");
}

QString VRDUploadStatusController::emptyTitleForSegment(int index)
{
    return index == 1 ? localized("暂无已完成的任务") : localized("暂无任务");
}

void VRDUploadStatusController::viewDidLoad()
{
    setTitle(localized("我的任务"));
    m_arrayTaskList.clear();
    m_taskListModel = new TaskListModel(RowHeight, this);
    m_cell = new VRDUploadStatusCell(this);
    m_tableView = TaskListWidget::makeTable(this, m_taskListModel, m_cell);
    ItemViews::onRowOpened(m_tableView, this, [this](const QModelIndex &index) { rowTapped(index.row()); });
    // The viewport filter swallows wheel events while scrolling is locked and turns taps on the
    // placeholder into a reload.
    m_tableView->viewport()->installEventFilter(this);

    // Observers run on the posting thread; the screen is only touched on the GUI thread.
    QPointer<VRDUploadStatusController> self(this);
    // Wraps a member function as an observer that queues the call on the GUI thread. The QPointer
    // skips it when the controller is gone before the queued call runs.
    const auto onMain = [self](void (VRDUploadStatusController::*method)()) {
        return [self, method](const Notification &) {
            Dispatch::async_main([self, method] {
                if (self)
                    (self.data()->*method)();
            });
        };
    };
    auto &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("VRDUserDidLogin"), onMain(&VRDUploadStatusController::userDidLogin));

    m_placeholder = EmptyListPlaceholder::attach(m_tableView, this);

    // Set before the header is built, so the control starts on the first segment.
    m_segmentIndex = 0;
    setUpHeaderView();
    // Tab reaches the segments before the list under them.
    QWidget::setTabOrder(m_segmentedControl, m_tableView);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_headerView);
    layout->addWidget(m_tableView);
    // The first load runs whether or not anyone is logged in; logged out, getMyTaskList shows an
    // empty list.
    userDidLogin();

    center.addObserver(this, QStringLiteral("VRDNeedRegetMyTaskList"), onMain(&VRDUploadStatusController::getMyTaskList));
    center.addObserver(this, QStringLiteral("VRDUserLogout"), onMain(&VRDUploadStatusController::userLogout));
}

void VRDUploadStatusController::setUpHeaderView()
{
    m_headerView = new QWidget(this);
    // The header is fixed to the screen width, and the segments fill it.
    m_headerView->setFixedSize(KeyWindow::screenSize().width(), qRound(HeaderHeight));
    m_segmentedControl = TaskListWidget::makeSegmentedControl({localized("进行中"), localized("已完成")}, 16, m_headerView);
    m_segmentedControl->setGeometry(m_headerView->rect());
    m_segmentedControl->setSelectedSegmentIndex(m_segmentIndex);
    connect(m_segmentedControl, &SegmentedControl::valueChanged, this, &VRDUploadStatusController::segmentChanged);

    auto *line = new QWidget(m_headerView);
    // A one-pixel separator along the header's bottom edge.
    line->setGeometry(0, m_headerView->height() - 1, m_headerView->width(), 1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(VRDCustomColor::vrdTableCellSeparatorGrayColor().name()));
}

void VRDUploadStatusController::segmentChanged(int index)
{
    // Enabled again once this segment's reply is shown.
    m_segmentedControl->setUserInteractionEnabled(false);
    m_segmentIndex = index;
    ProgressHUD::show(localized("加载中"), ProgressHUD::MaskNone, this);
    // Rows cannot be opened while the list still shows the previous segment.
    setAllowsSelection(false);
    getMyTaskList();
    m_tableView->scrollToTop();
}

void VRDUploadStatusController::userDidLogin()
{
    ProgressHUD::show(localized("加载中"), ProgressHUD::MaskNone, this);
    getMyTaskList();
}

void VRDUploadStatusController::userLogout()
{
    // The previous worker's tasks do not stay on the screen.
    removeNetworkTip();
    // Emptying the list and reloading the model brings up the empty-list placeholder.
    m_arrayTaskList.clear();
    showList();
}

void VRDUploadStatusController::getMyTaskList()
{
    // Scrolling is unlocked at every fetch; showReply locks it again when the result is empty.
    setScrollEnabled(true);
    if (!AppDelegate::shared().isLoggedIn()) {
        // Without a token the service refuses; nothing to fetch until the next login.
        showReply(std::make_shared<TaskList>());
        return;
    }
    const QString taskState = taskStateForSegment(m_segmentIndex);
    // The state is copied into the background call, so it never reads m_segmentIndex off the GUI
    // thread.
    VRDRequestRunner::onGlobalQueue(
        this, [taskState] { return VRDParser::parserTaskList(VRDInterface().taskListMy(taskState)); },
        [this](const std::shared_ptr<TaskList> &reply) { showReply(reply); });
}

void VRDUploadStatusController::showReply(const std::shared_ptr<TaskList> &reply)
{
    // A reply that arrives after a logout belongs to the worker who left.
    const bool loggedIn = AppDelegate::shared().isLoggedIn();
    removeNetworkTip();
    // A network error shows a retry tip that calls getMyTaskList again and locks scrolling; other
    // errors show a toast.
    if (loggedIn && reply->hasError()) {
        VRDLogError(QStringLiteral("my task list: %1").arg(reply->errorDescription()));
        if (reply->networkErr()) {
            setScrollEnabled(false);
            auto *tip = new HVNetworkTipView(this, [this] { getMyTaskList(); }, this);
            tip->setMsg(reply->errorDescription());
            tip->showInView(this, true, true);
            m_networkTip = tip;
        } else {
            VRDAddition::showToastWithInformation(this, reply->errorDescription());
        }
    }
    // Logged out, any reply leaves the list empty.
    m_arrayTaskList = loggedIn ? reply->list() : QList<TaskListItem>();
    ProgressHUD::hide(this);
    setAllowsSelection(true);
    showList();
    m_segmentedControl->setUserInteractionEnabled(true);
    // An empty list locks scrolling. After a network error, the lock was already set above.
    if (m_arrayTaskList.isEmpty() && !(loggedIn && reply->networkErr()))
        setScrollEnabled(false);
}

void VRDUploadStatusController::showList()
{
    m_taskListModel->reload(m_arrayTaskList);
    m_placeholder->reloadEmptyDataSet();
}

void VRDUploadStatusController::removeNetworkTip()
{
    // The tip is hidden at once and deleted later; the pointer is cleared even when the tip is
    // already gone.
    if (m_networkTip) {
        m_networkTip->hide();
        m_networkTip->deleteLater();
    }
    m_networkTip = nullptr;
}

HVNetworkTipView *VRDUploadStatusController::networkTipView() const
{
    // Only a tip visible within this controller is returned.
    return m_networkTip && m_networkTip->isVisibleTo(const_cast<VRDUploadStatusController *>(this))
               ? m_networkTip.data()
               : nullptr;
}

bool VRDUploadStatusController::isScrollEnabled() const
{
    return m_tableView->verticalScrollBar()->isEnabled();
}

void VRDUploadStatusController::setScrollEnabled(bool enabled)
{
    m_tableView->verticalScrollBar()->setEnabled(enabled);
}

void VRDUploadStatusController::setAllowsSelection(bool allow)
{
    m_allowsSelection = allow;
    m_tableView->setSelectionMode(allow ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
}

bool VRDUploadStatusController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_tableView && watched == m_tableView->viewport()) {
        // Locking only disables the scroll bar, so wheel events are swallowed here to keep the
        // list still.
        if (event->type() == QEvent::Wheel && !isScrollEnabled())
            return true;
        // A tap on the empty-list placeholder reloads.
        if (event->type() == QEvent::MouseButtonRelease && m_placeholder->isVisible()) {
            ProgressHUD::show(localized("刷新中"), ProgressHUD::MaskClear, this);
            getMyTaskList();
            // The tap is consumed and goes no further.
            return true;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void VRDUploadStatusController::viewWillAppear(bool)
{
    // Back on the list: the row the worker opened is marked, as in every list.
    ItemViews::markCurrentRow(m_tableView);
}

void VRDUploadStatusController::viewWillDisappear(bool)
{
    // A loading indicator does not stay over the next screen.
    ProgressHUD::hide(this);
}

void VRDUploadStatusController::rowTapped(int row)
{
    // Taps are ignored while selection is off or when the row is out of range.
    if (!m_allowsSelection || row < 0 || row >= m_arrayTaskList.size())
        return;
    // The detail is made without an id; prepareForSegue sets its Tid property.
    ViewController *detail = TaskListWidget::makeTaskDetail(QString());
    if (!detail) {
        m_tableView->clearSelection();
        return;
    }
    prepareForSegue(QStringLiteral("showExcutingTask"), detail, row);
    TaskListWidget::push(this, detail);
}

void VRDUploadStatusController::prepareForSegue(const QString &identifier, ViewController *destination, int row)
{
    if (identifier != QLatin1String("showExcutingTask") || !destination)
        return;
    // value(row) gives a default item for a row out of range.
    destination->setProperty("Tid", m_arrayTaskList.value(row).task_id());
    destination->setHidesBottomBarWhenPushed(true);
    m_tableView->clearSelection();
}

void VRDUploadStatusController::updateStatus(const QString &taskId, QLabel *label)
{
    const std::shared_ptr<TaskDetail> detail = VRDParser::parserTaskInfo(VRDObject::taskDetailRead(taskId));
    // Counts of 3 uploaded and 5 stored give a label with 3 and 5 in that order.
    const QVariantMap counts = VRDTaskHelper::excuteInfoOfTask(*detail);
    label->setText(QStringLiteral("已上传%1项/本地现存%2项")
                       .arg(counts.value(QStringLiteral("uploadedCount")).toString(),
                            counts.value(QStringLiteral("completeCount")).toString()));
}

QImage VRDUploadStatusController::imageForEmptyDataSet()
{
    return Assets::imageNamed(QStringLiteral("icon_nohistory"));
}

QString VRDUploadStatusController::titleForEmptyDataSet()
{
    // The empty-list title follows the current segment.
    return emptyTitleForSegment(m_segmentIndex);
}

void registerUploadStatusScreens()
{
    // Registers the screen under "Task"/"UploadStatusController", so it can be made by name.
    Storyboard::registerScreen(QStringLiteral("Task"), QStringLiteral("UploadStatusController"),
                               [] { return new VRDUploadStatusController; });
}
