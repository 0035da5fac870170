#include "VRDUploadProgressController.h"

#include "Assets.h"
#include "Dispatch.h"
#include "NetworkCounters.h"
#include "ProgressHUD.h"
#include "SegmentedControl.h"
#include "Storyboard.h"
#include "VRDCustomColor.h"
#include "VRDHasUploadedController.h"
#include "VRDHelper.h"
#include "VRDUploadFieldCell.h"
#include "VRDUploadProgressCell.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

const QString kAllowUploadUseGPRS = QStringLiteral("AllowUploadUseGPRS");

} // namespace

VRDUploadProgressController::VRDUploadProgressController(QWidget *parent)
    : ViewController(parent)
{
    setTitle(localized("上传进度"));
}

VRDUploadProgressController::~VRDUploadProgressController()
{
    VRDTaskFileManager &store = VRDTaskFileManager::sharedManager();
    if (store.delegate() == this)
        store.setDelegate(nullptr);
}

void VRDUploadProgressController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_segmentHeaderView = new SegmentedControl({localized("未上传"), localized("上传失败")}, this);
    m_segmentHeaderView->setFixedHeight(40);
    m_segmentHeaderView->setSelectedSegmentIndex(0);
    layout->addWidget(m_segmentHeaderView);

    m_uploadTableView = new QListWidget(this);
    m_uploadTableView->setFrameShape(QFrame::NoFrame);
    m_uploadTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_uploadTableView, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { didSelectRow(m_uploadTableView->row(item)); });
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
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&VRDUploadProgressController::checkNetworkflow));

    getUploadingArray();
    m_placeholder = EmptyListPlaceholder::attach(m_uploadTableView, this);
    setSegmentView();
    reloadRows();
    handleTipUI();
}

void VRDUploadProgressController::viewDidAppear(bool)
{
    m_timer->start();
    VRDTaskFileManager::sharedManager().setDelegate(this);
}

void VRDUploadProgressController::viewDidDisappear(bool)
{
    m_timer->stop();
    VRDTaskFileManager::sharedManager().setDelegate(nullptr);
}

void VRDUploadProgressController::getUploadingArray()
{
    VRDTaskFileManager &store = VRDTaskFileManager::sharedManager();
    if (m_segmentHeaderView->selectedSegmentIndex() == 1) {
        m_uploadingArr = store.uploadFieldItems();
        m_footerLabelFilesSizeTitile->setText(localized("上传失败："));
    } else {
        m_uploadingArr = store.uploadWaitingItems();
        m_footerLabelFilesSizeTitile->setText(localized("未上传："));
        m_segmentHeaderView->setTitles(
            {localized("未上传(%1条)").arg(m_uploadingArr.size()), localized("上传失败")});
        m_segmentHeaderView->update();
    }
    quint64 total = 0;
    for (const VRDTaskFileItemPtr &item : std::as_const(m_uploadingArr))
        total += item->fileSize();
    m_footerLabelFilesSize->setText(VRDHelper::readableFileSize(total));
}

void VRDUploadProgressController::setSegmentView()
{
    m_segmentHeaderView->setTextColor(VRDCustomColor::vrdTitleTextGrayColor());
    m_segmentHeaderView->setTintColor(VRDCustomColor::vrdRedColor());
    m_segmentHeaderView->setAutoFillBackground(true);
    m_segmentHeaderView->setStyleSheet(
        QStringLiteral("background: white; font-size: 16px; border-bottom: 0.5px solid %1;")
            .arg(VRDCustomColor::vrdTableCellSeparatorGrayColor().name()));
    connect(m_segmentHeaderView, &SegmentedControl::valueChanged, this,
            &VRDUploadProgressController::segmentChanged, Qt::UniqueConnection);
}

void VRDUploadProgressController::segmentChanged()
{
    m_segmentHeaderView->setEnabled(false);
    ProgressHUD::show(localized("加载中"), ProgressHUD::MaskNone);
    m_uploadTableView->scrollToTop();
    // The HUD gets painted before the list is read again.
    Dispatch::async_main([self = QPointer<VRDUploadProgressController>(this)] {
        if (self)
            self->reloadTableView();
    });
}

void VRDUploadProgressController::reloadTableView()
{
    getUploadingArray();
    reloadRows();
    m_segmentHeaderView->setEnabled(true);
    ProgressHUD::hide();
}

void VRDUploadProgressController::handleTipUI()
{
    if (VRDHelper::userDefaultsBoolValueForKey(kAllowUploadUseGPRS) || !VRDHelper::isReachableViaWWAN())
        m_tipLabel->setText(QString());
}

void VRDUploadProgressController::reloadRows()
{
    m_uploadTableView->clear();
    for (int row = 0; row < m_uploadingArr.size(); ++row) {
        auto *item = new QListWidgetItem(m_uploadTableView);
        QWidget *cell = cellForRow(row);
        m_uploadTableView->setItemWidget(item, cell);
        const bool failed = m_segmentHeaderView->selectedSegmentIndex() == 1;
        item->setSizeHint(QSize(0, failed ? 60 : (row == m_uploadingIndex ? 63 : 50)));
    }
    m_placeholder->reloadEmptyDataSet();
}

QWidget *VRDUploadProgressController::cellForRow(int row)
{
    const VRDTaskFileItemPtr &item = m_uploadingArr.at(row);
    const QString size = VRDHelper::readableFileSize(item->fileSize());
    if (m_segmentHeaderView->selectedSegmentIndex() == 1) {
        auto *cell = new VRDUploadFieldCell;
        cell->setObjectName(QStringLiteral("UploadFieldCell"));
        cell->labelFileName()->setText(item->fileName());
        cell->labelFileSize()->setText(size);
        return cell;
    }
    auto *cell = new VRDUploadProgressCell;
    cell->setObjectName(QStringLiteral("UploadProgressCell"));
    cell->fileNameLabel()->setText(item->fileName());
    cell->uploadProgress()->setVisible(false);
    const double progress = item->progress();
    if (item->state() == VRDTaskFileStateGivenUp) {
        cell->setUploadStatus(VRDUploadProgressCell::GivenUp);
        cell->uploadFileSizeLabel()->setText(QStringLiteral("0KB/") + size);
    } else if (progress > 0) {
        m_uploadingIndex = row;
        cell->uploadProgress()->setVisible(true);
        cell->uploadFileSizeLabel()->setText(
            VRDHelper::readableFileSize(item->totalBytesWritten()) + QLatin1Char('/') + size);
        cell->setProgress(progress, true);
        cell->setUploadStatus(VRDUploadProgressCell::Sending);
    } else {
        cell->setProgress(0, false);
        cell->uploadFileSizeLabel()->setText(QStringLiteral("0KB/") + size);
        cell->setUploadStatus(VRDUploadProgressCell::Waiting);
    }
    return cell;
}

void VRDUploadProgressController::didSelectRow(int row)
{
    m_uploadTableView->clearSelection();
    if (m_segmentHeaderView->selectedSegmentIndex() == 1)
        retryUpload(row);
}

void VRDUploadProgressController::retryUpload(int row)
{
    if (row < 0 || row >= m_uploadingArr.size())
        return;
    const VRDTaskFileItemPtr item = m_uploadingArr.at(row);
    // Count and last attempt stay: the loop tries once more after the back-off of its count.
    item->setState(VRDTaskFileStateWaiting);
    VRDTaskFileManager::sharedManager().updateFileItem(item); // tells the delegate the lists changed
}

void VRDUploadProgressController::taskFileItemDidChangeProgress(const std::shared_ptr<VRDTaskFileItem> &)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Every sent-body report of the storage client lands here.
    if (m_lastUploadDate.isValid() && m_lastUploadDate.msecsTo(now) < 100)
        return;
    m_lastUploadDate = now;
    getUploadingArray();
    reloadRows();
}

void VRDUploadProgressController::taskFileUploadingItemsDidChange()
{
    Dispatch::async_main([self = QPointer<VRDUploadProgressController>(this)] {
        if (!self)
            return;
        self->getUploadingArray();
        self->reloadRows();
    });
}

void VRDUploadProgressController::checkNetworkflow()
{
    checkNetworkflow(NetworkCounters::sentBytes(), QDateTime::currentDateTimeUtc());
}

void VRDUploadProgressController::checkNetworkflow(std::optional<quint32> sentBytes, const QDateTime &now)
{
    if (!sentBytes)
        return;
    if (m_lastTime.isValid()) {
        const double seconds = m_lastTime.msecsTo(now) / 1000.0;
        // Unsigned difference: right across one wrap of the 32-bit sum.
        const quint32 sent = *sentBytes - m_number;
        if (m_uploadingArr.isEmpty())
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

QString VRDUploadProgressController::titleForEmptyDataSet()
{
    return m_segmentHeaderView && m_segmentHeaderView->selectedSegmentIndex() == 1
        ? localized("没有上传失败的文件")
        : localized("没有待上传的文件");
}

void registerUploadScreens()
{
    const QString main = QStringLiteral("Main");
    Storyboard::registerScreen(main, QStringLiteral("VRDUploadProgressController"),
                               [] { return new VRDUploadProgressController; });
    Storyboard::registerScreen(main, QStringLiteral("VRDHasUploadedController"),
                               [] { return new VRDHasUploadedController; });
}
