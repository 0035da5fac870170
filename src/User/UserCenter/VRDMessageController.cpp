#include "VRDMessageController.h"

#include "AlertView.h"
#include "Assets.h"
#include "KeyWindow.h"
#include "VRDCustomColor.h"
#include "VRDMessageCell.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

VRDMessageController::VRDMessageController(QWidget *parent)
    : ViewController(parent)
    , m_tableView(new QListWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    m_tableView->setSpacing(0);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tableView->setStyleSheet(QStringLiteral("QListWidget { background: %1; border: none; }"
                                              "QListWidget::item { margin-top: 15px; }")
                                   .arg(VRDCustomColor::vrdBackgroundGrayColor().name()));
    // The desktop's swipe: the row's context menu or the Delete key.
    m_tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *remove = new QAction(tr("删除"), m_tableView);
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, [this] {
        if (m_tableView->currentRow() >= 0)
            commitDelete(m_tableView->currentRow());
    });
    m_tableView->addAction(remove);
    // A tap only deselects the row.
    connect(m_tableView, &QListWidget::itemClicked, this, [](QListWidgetItem *item) { item->setSelected(false); });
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
    QFont font;
    font.setPixelSize(16);
    const int width = KeyWindow::screenSize().width() - 44;
    const QRect box = QFontMetrics(font).boundingRect(QRect(0, 0, width, 100), Qt::TextWordWrap,
                                                      m_messages->at(section)->alert());
    return qMin(box.height(), 100) + 65;
}

void VRDMessageController::reloadData()
{
    m_tableView->clear();
    for (int s = 0; s < numberOfSections(); ++s) {
        const auto &message = m_messages->at(s);
        auto *cell = new VRDMessageCell;
        cell->MessageTimeLabel()->setText(message->dateDescription());
        cell->MessageTitleLabel()->setText(message->alert());
        auto *item = new QListWidgetItem(m_tableView);
        item->setSizeHint(QSize(0, heightForRow(s)));
        m_tableView->setItemWidget(item, cell);
    }
    m_placeholder->reloadEmptyDataSet();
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
    delete m_tableView->takeItem(section);
    if (m_messages->isEmpty()) {
        m_clearButton->setEnabled(false);
        reloadData();
    }
}

void VRDMessageController::clearMessage()
{
    auto *alert = new AlertView(tr("确认"), tr("确定清空所有消息记录？"), nullptr,
                                QCoreApplication::translate("Localizable", "取消"),
                                {QCoreApplication::translate("Localizable", "确定")});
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
