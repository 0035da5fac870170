/*
 * Runs the upload-progress screen. A segmented header switches between the waiting and failed
 * lists, both shown through one VRDUploadListModel, with the row delegate swapped for each
 * segment. getUploadingArray is the one reload path, used at load, after a segment change and when
 * the store reports that its lists changed. While the screen is visible it is the store's
 * delegate: a progress report updates one row and animates its bar from the drawn level to the new
 * one. A one-second timer turns the device's sent-byte counter into the footer's speed.
 */
#include "VRDUploadProgressController.h"

#include "Assets.h"
#include "Dispatch.h"
#include "ItemViews.h"
#include "NetworkCounters.h"
#include "ProgressHUD.h"
#include "SegmentedControl.h"
#include "Storyboard.h"
#include "TaskListWidget.h"
#include "VRDCustomColor.h"
#include "VRDHasUploadedController.h"
#include "VRDHelper.h"
#include "VRDUploadFieldCell.h"
#include "VRDUploadListModel.h"
#include "VRDUploadProgressCell.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

const QString kAllowUploadUseGPRS = QStringLiteral("AllowUploadUseGPRS");
constexpr int kBarAnimationMs = 250;

} // namespace

VRDUploadProgressController::VRDUploadProgressController(QWidget *parent)
    : ViewController(parent)
{
    setTitle(localized("上传进度"));
    m_barAnimation.setDuration(kBarAnimationMs);
    // Each animation step draws the bar of m_barItem at the step's level; the guard covers a step
    // arriving before the model exists or with no record set.
    connect(&m_barAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &level) {
        if (m_model && m_barItem)
            m_model->setShownProgress(m_barItem, level.toDouble());
    });
}

VRDUploadProgressController::~VRDUploadProgressController()
{
    VRDTaskFileManager &store = VRDTaskFileManager::sharedManager();
    // Clears the delegate only while it is still this screen, so another screen's registration
    // stays.
    if (store.delegate() == this)
        store.setDelegate(nullptr);
}

void VRDUploadProgressController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Segment 0 is the waiting list and segment 1 the failed list; the index checks elsewhere rely
    // on this order.
    m_segmentHeaderView = TaskListWidget::makeSegmentedControl({localized("未上传"), localized("上传失败")}, 16, this);
    m_segmentHeaderView->setFixedHeight(40);
    m_segmentHeaderView->setSelectedSegmentIndex(0);
    layout->addWidget(m_segmentHeaderView);

    m_model = new VRDUploadListModel(this);
    m_progressCell = new VRDUploadProgressCell(this);
    m_progressCell->setObjectName(QStringLiteral("UploadProgressCell"));
    m_fieldCell = new VRDUploadFieldCell(this);
    m_fieldCell->setObjectName(QStringLiteral("UploadFieldCell"));
    m_uploadTableView = new QListView(this);
    m_uploadTableView->setFrameShape(QFrame::NoFrame);
    m_uploadTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_uploadTableView->setModel(m_model);
    m_uploadTableView->setItemDelegate(m_progressCell);
    // Opening a row goes to didSelectRow with its row number.
    ItemViews::onRowOpened(m_uploadTableView, this, [this](const QModelIndex &index) { didSelectRow(index.row()); });
    layout->addWidget(m_uploadTableView, 1);

    auto *footer = new QWidget(this);
    footer->setStyleSheet(QStringLiteral("background: white; font-size: 13px;"));
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(15, 8, 15, 8);
    m_footerLabelFilesSizeTitile = new QLabel(footer);
    m_footerLabelFilesSize = new QLabel(footer);
    m_footerLabelNetSpeed = new QLabel(QStringLiteral("0.00K/S"), footer);
    footerLayout->addWidget(m_footerLabelFilesSizeTitile);
    footerLayout->addWidget(m_footerLabelFilesSize);
    footerLayout->addStretch();
    footerLayout->addWidget(new QLabel(localized("网速："), footer));
    footerLayout->addWidget(m_footerLabelNetSpeed);
    layout->addWidget(footer);

    m_tipLabel = new QLabel(localized("当前使用移动网络，文件将在连接Wi-Fi后上传；可在“设置”中允许使用移动网络上传。"), this);
    m_tipLabel->setWordWrap(true);
    m_tipLabel->setContentsMargins(15, 6, 15, 6);
    m_tipLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: rgb(101, 101, 101);"));
    layout->addWidget(m_tipLabel);

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    // The timer is only connected here; it starts in viewDidAppear and stops in viewDidDisappear.
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&VRDUploadProgressController::checkNetworkflow));

    // Needs the segmented control, model, list and footer labels built above; the placeholder is
    // attached once the first list is read.
    getUploadingArray();
    m_placeholder = EmptyListPlaceholder::attach(m_uploadTableView, this);
    setSegmentView();
    handleTipUI();
}

void VRDUploadProgressController::viewDidAppear(bool)
{
    m_timer->start();
    // Progress reports reach this screen only while it is visible.
    VRDTaskFileManager::sharedManager().setDelegate(this);
}

void VRDUploadProgressController::viewDidDisappear(bool)
{
    m_timer->stop();
    VRDTaskFileManager::sharedManager().setDelegate(nullptr);
}

VRDTaskFileItemList VRDUploadProgressController::uploadingArr() const
{
    return m_model ? m_model->items() : VRDTaskFileItemList();
}

int VRDUploadProgressController::uploadingIndex() const
{
    return m_model ? m_model->uploadingIndex() : -1;
}

void VRDUploadProgressController::getUploadingArray()
{
    VRDTaskFileManager &store = VRDTaskFileManager::sharedManager();
    const bool failed = m_segmentHeaderView->selectedSegmentIndex() == 1;
    // The delegate is swapped before the reset, so the reloaded rows are painted by the delegate
    // of the new list.
    m_uploadTableView->setItemDelegate(failed ? static_cast<QAbstractItemDelegate *>(m_fieldCell) : m_progressCell);
    m_model->reload(failed ? store.uploadFieldItems() : store.uploadWaitingItems(), failed);
    if (failed) {
        m_footerLabelFilesSizeTitile->setText(localized("上传失败："));
    } else {
        m_footerLabelFilesSizeTitile->setText(localized("未上传："));
        // Only the waiting title carries a count: 12 rows give "未上传(12条)"; with the failed list
        // shown the titles stay as they were.
        m_segmentHeaderView->setTitles(
            {localized("未上传(%1条)").arg(m_model->rowCount()), localized("上传失败")});
        m_segmentHeaderView->update();
    }
    // The total is the sum the model took at reload.
    m_footerLabelFilesSize->setText(VRDHelper::readableFileSize(m_model->totalSize()));
}

void VRDUploadProgressController::setSegmentView()
{
    // Font, colours and white background come with the control (as on the other list screens).
    m_segmentHeaderView->setBorders(VRDCustomColor::vrdTableCellSeparatorGrayColor(), Qt::BottomEdge);
    // UniqueConnection keeps a second call from connecting the signal twice.
    connect(m_segmentHeaderView, &SegmentedControl::valueChanged, this,
            &VRDUploadProgressController::segmentChanged, Qt::UniqueConnection);
}

void VRDUploadProgressController::segmentChanged()
{
    // Switching stays off until reloadTableView turns it back on, so another change cannot start
    // during the reload.
    m_segmentHeaderView->setUserInteractionEnabled(false); // keeps the focus
    ProgressHUD::show(localized("加载中"), ProgressHUD::MaskNone);
    m_uploadTableView->scrollToTop();
    // The HUD gets painted before the list is read again.
    Dispatch::async_main([self = QPointer<VRDUploadProgressController>(this)] {
        // The QPointer skips the reload when the screen is destroyed before the call runs.
        if (self)
            self->reloadTableView();
    });
}

void VRDUploadProgressController::reloadTableView()
{
    getUploadingArray(); // the model's reset reloads the list
    m_segmentHeaderView->setUserInteractionEnabled(true);
    ProgressHUD::hide();
}

void VRDUploadProgressController::handleTipUI()
{
    // The tip is cleared when mobile upload is allowed or the device is not on the mobile network;
    // otherwise the text set in viewDidLoad stays.
    if (VRDHelper::userDefaultsBoolValueForKey(kAllowUploadUseGPRS) || !VRDHelper::isReachableViaWWAN())
        m_tipLabel->setText(QString());
}

void VRDUploadProgressController::didSelectRow(int row)
{
    m_uploadTableView->clearSelection();
    // Only rows of the failed list react to a tap.
    if (m_segmentHeaderView->selectedSegmentIndex() == 1)
        retryUpload(row);
}

void VRDUploadProgressController::retryUpload(int row)
{
    const VRDTaskFileItemPtr item = m_model->itemAt(row);
    // An out-of-range row gives an empty pointer.
    if (!item)
        return;
    // Count and last attempt stay: the loop tries once more after the back-off of its count.
    item->setState(VRDTaskFileStateWaiting);
    VRDTaskFileManager::sharedManager().updateFileItem(item); // tells the delegate the lists changed
}

void VRDUploadProgressController::taskFileItemDidChangeProgress(const std::shared_ptr<VRDTaskFileItem> &item)
{
    if (!m_model)
        return;
    // The bar moves on from where it is drawn; a newly sending file's starts at 0.
    const QVariant drawn = m_barAnimation.currentValue();
    // The same file still animating continues from its drawn level; another file starts at 0.
    // Example: a bar drawn at 0.3 with a new report of 0.5 animates from 0.3 to 0.5.
    const double from = m_barItem == item && drawn.isValid() ? drawn.toDouble() : 0.0;
    // A record that is not listed gets no animation.
    if (m_model->itemChanged(item) < 0)
        return;
    m_barAnimation.stop();
    m_barItem = item;
    // Set before the animation starts, so the row does not first jump to the record's own level.
    m_model->setShownProgress(item, from);
    m_barAnimation.setStartValue(from);
    m_barAnimation.setEndValue(item->progress());
    m_barAnimation.start();
}

void VRDUploadProgressController::taskFileUploadingItemsDidChange()
{
    Dispatch::async_main([self = QPointer<VRDUploadProgressController>(this)] {
        // Deferred to the main loop; the QPointer skips the reload if the screen has been
        // destroyed by then.
        if (self)
            self->getUploadingArray();
    });
}

void VRDUploadProgressController::checkNetworkflow()
{
    checkNetworkflow(NetworkCounters::sentBytes(), QDateTime::currentDateTimeUtc());
}

void VRDUploadProgressController::checkNetworkflow(std::optional<quint32> sentBytes, const QDateTime &now)
{
    // A failed reading leaves the last sample in place, so the next good one measures from it.
    if (!sentBytes)
        return;
    // The first reading only stores the baseline.
    if (m_lastTime.isValid()) {
        const double seconds = m_lastTime.msecsTo(now) / 1000.0;
        // Unsigned difference: right across one wrap of the 32-bit sum.
        const quint32 sent = *sentBytes - m_number;
        // An empty list shows zero speed; the seconds check keeps a zero interval from dividing.
        // 2048 bytes over 1 second gives "2.00K/s".
        if (m_model->rowCount() == 0)
            m_footerLabelNetSpeed->setText(QStringLiteral("0.00K/S"));
        else if (seconds > 0)
            m_footerLabelNetSpeed->setText(QString::asprintf("%.2fK/s", sent / seconds / 1024.0));
    }
    m_number = *sentBytes;
    m_lastTime = now;
}

QImage VRDUploadProgressController::imageForEmptyDataSet()
{
    return Assets::imageNamed(QStringLiteral("icon_nohistory"));
}

QColor VRDUploadProgressController::backgroundColorForEmptyDataSet()
{
    return VRDCustomColor::vrdBackgroundGrayColor();
}

QString VRDUploadProgressController::titleForEmptyDataSet()
{
    return m_segmentHeaderView && m_segmentHeaderView->selectedSegmentIndex() == 1
        ? localized("没有上传失败的文件")
        : localized("没有待上传的文件");
}

void registerUploadScreens()
{
    // Both upload screens are created by name from the "Main" storyboard through these factories.
    const QString main = QStringLiteral("Main");
    Storyboard::registerScreen(main, QStringLiteral("VRDUploadProgressController"),
                               [] { return new VRDUploadProgressController; });
    Storyboard::registerScreen(main, QStringLiteral("VRDHasUploadedController"),
                               [] { return new VRDHasUploadedController; });
}
