#include "VRDMessageController.h"

#include "AlertView.h"
#include "Assets.h"
#include "Dispatch.h"
#include "ItemViews.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "VRDCustomColor.h"
#include "VRDMessageCell.h"
#include "VRDMessageDetailController.h"
#include "VRDMessageListModel.h"

#include <QAction>
#include <QCoreApplication>
#include <QListView>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

VRDMessageController::VRDMessageController(QWidget *parent)
    : ViewController(parent)
    , m_model(new VRDMessageListModel(this))
    , m_cell(new VRDMessageCell(this))
    , m_tableView(new QListView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    m_tableView->setModel(m_model);
    m_cell->setObjectName(QStringLiteral("MessageCell"));
    m_tableView->setItemDelegate(m_cell);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setStyleSheet(QStringLiteral("QListView { background: %1; border: none; }")
                                   .arg(VRDCustomColor::vrdBackgroundGrayColor().name()));
    // The desktop's swipe: the row's context menu or the Delete key.
    m_tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *remove = new QAction(tr("删除"), m_tableView);
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, [this] {
        if (m_tableView->currentIndex().isValid())
            commitDelete(m_tableView->currentIndex().row());
    });
    m_tableView->addAction(remove);
    // A tap deselects the row and shows the whole message, which the row may cut.
    connect(m_tableView, &QListView::clicked, m_tableView, &QListView::clearSelection);
    ItemViews::onRowOpened(m_tableView, this, [this](const QModelIndex &index) { showMessage(index.row()); });
}

VRDMessageController::~VRDMessageController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void VRDMessageController::viewDidLoad()
{
    setTitle(tr("我的消息"));
    m_msgManager = &VRDMessageManager::sharedManager();
    m_messages = m_msgManager->allMessage();
    m_clearButton = barButton(tr("清空"), [this] { clearMessage(); }, this);
    setRightBarButtonItem(m_clearButton);
    m_placeholder = EmptyListPlaceholder::attach(m_tableView, this);
    reloadData();
    if (m_messages->isEmpty())
        m_clearButton->setEnabled(false);

    // The store counts the unread on every new message, on the thread that stored it.
    QPointer<VRDMessageController> self(this);
    NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("VRDNoReadChangeNotification"), [self](const Notification &n) {
            if (n.userInfo.value(QStringLiteral("count")).toInt() < 1)
                return;
            Dispatch::async_main([self] {
                if (self)
                    self->messagesArrived();
            });
        });
}

void VRDMessageController::messagesArrived()
{
    // The current row, and its mark, stay with the message they were on.
    const QModelIndex current = m_tableView->currentIndex();
    const std::shared_ptr<VRDMessage> kept = current.isValid() ? m_model->messageAt(current.row()) : nullptr;
    const bool marked = kept && m_tableView->selectionModel()->isSelected(current);
    m_messages = m_msgManager->allMessage();
    reloadData();
    m_clearButton->setEnabled(!m_messages->isEmpty());
    for (int row = 0; kept && row < m_model->rowCount(); ++row) {
        if (m_model->messageAt(row)->msgId() == kept->msgId()) {
            m_tableView->selectionModel()->setCurrentIndex(
                m_model->index(row), marked ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
            break;
        }
    }
    // Read where it shows, so the user centre's badge clears again.
    if (isAppeared())
        m_msgManager->setHasReadAll();
}

void VRDMessageController::viewWillAppear(bool)
{
    // Back on the list: the message the worker read is marked, as in every list.
    ItemViews::markCurrentRow(m_tableView);
}

void VRDMessageController::viewDidAppear(bool)
{
    if (m_msgManager->noReadCount() >= 1)
        m_msgManager->setHasReadAll();
}

void VRDMessageController::viewDidDisappear(bool)
{
    m_tableView->clearSelection();
}

int VRDMessageController::numberOfSections() const
{
    return m_messages ? int(m_messages->size()) : 0;
}

int VRDMessageController::heightForRow(int section) const
{
    return VRDMessageCell::rowHeight(m_messages->at(section)->alert());
}

void VRDMessageController::reloadData()
{
    m_model->reload(m_messages ? *m_messages : VRDMessageList()); // the placeholder follows the model
}

void VRDMessageController::commitDelete(int section)
{
    if (section < 0 || section >= numberOfSections())
        return;
    // The store drops the message from its list once its row is gone. That list is ours only
    // until someone asks the store for all messages again, so ours is kept in step as well.
    const std::shared_ptr<VRDMessage> message = m_messages->at(section);
    if (!m_msgManager->removeMessage(message))
        return;
    m_messages->removeAll(message);
    m_model->removeMessageAt(section);
    if (m_messages->isEmpty()) {
        m_clearButton->setEnabled(false);
        reloadData();
    }
}

void VRDMessageController::showMessage(int section)
{
    const std::shared_ptr<VRDMessage> message = m_model->messageAt(section);
    NavigationController *nav = navigationController();
    if (!message || !nav)
        return;
    m_tableView->clearSelection();
    nav->pushViewController(new VRDMessageDetailController(message->dateDescription(), message->alert()), true);
}

void VRDMessageController::clearMessage()
{
    auto *alert = new AlertView(tr("确认"), tr("确定清空所有消息记录？"), nullptr,
                                QCoreApplication::translate("Localizable", "取消"),
                                {QCoreApplication::translate("Localizable", "确定")});
    alert->setPreferredButtonIndex(alert->cancelButtonIndex()); // the other one loses the messages
    QPointer<VRDMessageController> self(this);
    alert->showWithCompletionBlock([self](AlertView *a, int index) {
        if (!self || index == a->cancelButtonIndex())
            return;
        self->m_msgManager->removeAllMessage();
        self->reloadData();
        self->m_clearButton->setEnabled(false);
    });
}

QImage VRDMessageController::imageForEmptyDataSet()
{
    return Assets::imageNamed(QStringLiteral("icon_nohistory"));
}

QString VRDMessageController::titleForEmptyDataSet()
{
    return tr("暂无消息");
}
