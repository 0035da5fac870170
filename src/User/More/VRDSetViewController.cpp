/*
 * Shows a settings list with one switch row and two clearing rows. Each clearing row asks for
 * confirmation through an AlertView, and clickedButtonAtIndex reads the alert's tag to choose the
 * action. The switch writes the user default AllowUploadUseGPRS on every toggle. Deleting uploaded
 * files runs on a worker thread under a black HUD mask and reports back on the main thread.
 * Clearing caches wipes the web pages' data and the image disk cache, then shows success.
 */
#include "VRDSetViewController.h"

#include "Dispatch.h"
#include "ImageCache.h"
#include "ItemViews.h"
#include "ProgressHUD.h"
#include "SyncWait.h"
#include "VRDBusinessHelper.h"
#include "VRDHelper.h"
#include "WebPage.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineProfile>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

const QString kAllowUploadUseGPRS = QStringLiteral("AllowUploadUseGPRS");
constexpr int kSectionRole = Qt::UserRole;
constexpr int kRowRole = Qt::UserRole + 1;

// Headers get no flags, so they can be neither selected nor opened.
QListWidgetItem *addHeader(QListWidget *list, const QString &text)
{
    auto *header = new QListWidgetItem(text, list);
    header->setFlags(Qt::NoItemFlags);
    header->setForeground(QColor::fromRgbF(0.5, 0.5, 0.5, 0.5));
    QFont font = header->font();
    font.setPixelSize(17);
    header->setFont(font);
    return header;
}

// Section and row are stored under the roles the open handler reads.
QListWidgetItem *addRow(QListWidget *list, const QString &text, int section, int row)
{
    auto *item = new QListWidgetItem(text, list);
    item->setData(kSectionRole, section);
    item->setData(kRowRole, row);
    item->setSizeHint(QSize(0, 44));
    return item;
}

} // namespace

VRDSetViewController::VRDSetViewController(QWidget *parent)
    : ViewController(parent)
{
    setTitle(localized("设置"));
}

void VRDSetViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new QListWidget(this);
    m_tableView->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_tableView);

    addHeader(m_tableView, localized("网络"));
    QListWidgetItem *switchRow = addRow(m_tableView, QString(), 0, 0);
    switchRow->setFlags(Qt::ItemIsEnabled); // the switch takes the touch, not the row
    auto *switchCell = new QWidget;
    auto *switchLayout = new QHBoxLayout(switchCell);
    switchLayout->setContentsMargins(ItemViews::textInset(m_tableView), 0, ItemViews::RowInset, 0);
    switchLayout->addWidget(new QLabel(localized("允许使用移动网络上传"), switchCell), 1);
    m_gprsSwitch = new QCheckBox(switchCell);
    switchLayout->addWidget(m_gprsSwitch);
    m_tableView->setItemWidget(switchRow, switchCell);

    addHeader(m_tableView, localized("存储"));
    addRow(m_tableView, localized("清除已上传文件"), 1, 0);
    addRow(m_tableView, localized("清除缓存"), 1, 1);

    // Set before the connect, so loading the saved value does not write it back.
    m_gprsSwitch->setChecked(VRDHelper::userDefaultsBoolValueForKey(kAllowUploadUseGPRS));
    connect(m_gprsSwitch, &QCheckBox::toggled, this, &VRDSetViewController::valueChanged);
    m_tableView->setItemDelegate(new ItemViews::InsetDelegate(m_tableView));
    ItemViews::onRowOpened(m_tableView, this, [this](const QModelIndex &index) {
        // Only section 1 opens anything; headers carry no section (read as 0) and the switch row
        // is section 0, so both are skipped.
        if (index.data(kSectionRole).toInt() == 1)
            tableView_didSelectRowAtIndexPath(1, index.data(kRowRole).toInt());
    });
}

void VRDSetViewController::valueChanged(bool on)
{
    VRDHelper::setUserDefaultsBool(on, kAllowUploadUseGPRS);
}

void VRDSetViewController::tableView_didSelectRowAtIndexPath(int, int row)
{
    // Row 0 asks about the uploaded files; any other row asks about the cache.
    AlertView *alert = row == 0
        ? new AlertView(localized("是否清除已上传文件"), QString(), this, localized("取消"), {localized("确定")})
        : new AlertView(localized("是否清除缓存"), localized("可能会消耗更多流量"), this, localized("取消"),
                        {localized("确定")});
    alert->setTag(row == 0 ? ClearUploadedTag : ClearCacheTag);
    if (row == 0)
        alert->setPreferredButtonIndex(alert->cancelButtonIndex()); // the files are gone for good
    alert->show();
    m_tableView->clearSelection();
}

void VRDSetViewController::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Only button 1, the confirming one, acts; every other index does nothing.
    if (buttonIndex != 1)
        return;
    if (alert->tag() == ClearUploadedTag)
        clearUploadedFiles();
    else if (alert->tag() == ClearCacheTag)
        clearCaches();
}

void VRDSetViewController::clearUploadedFiles()
{
    // A walk of every task folder: a hundred thousand files take a minute, which the window
    // must not spend frozen. The mask holds the screen meanwhile; a quit ends the walk.
    ProgressHUD::show(QString(), ProgressHUD::MaskBlack, this);
    Dispatch::async_global([self = QPointer<VRDSetViewController>(this)] {
        const bool cleared = VRDBusinessHelper::clearUploadedFiles();
        // When the application is quitting, nothing is posted back to the main loop.
        if (SyncWait::applicationQuitting())
            return;
        Dispatch::async_main([self, cleared] {
            // The controller may have been deleted during the walk; the result is then dropped.
            if (!self)
                return;
            // Done is said by the HUD going; what could not be reached is said (and was logged).
            if (cleared)
                ProgressHUD::hide(self);
            else
                ProgressHUD::showError(localized("清除已上传文件失败"));
        });
    });
}

void VRDSetViewController::clearCaches()
{
    // The success message waits until the image cache reports that its disk clear is done.
    ProgressHUD::show(QString(), ProgressHUD::MaskBlack);
    // All that the web pages kept: cached responses, cookies and storage.
    WebPage::clearAllData();
    ImageCache::shared().clearDisk([] { ProgressHUD::showSuccess(localized("清除缓存成功")); });
}
