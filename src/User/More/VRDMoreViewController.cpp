/*
 * Builds the "more" list from a fixed row table and sends each opened row to one of two places.
 * Rows with no segue go to code: the QR sheet, the help and about pages, or the version alert.
 * Rows with a segue open the storyboard screen it names. A QR text comes either from the scanner
 * delegate callbacks or from a picked image run through QRCodeDetector. Both paths store it in
 * m_qrcodeText and show the result alert, whose copy button puts that stored text on the
 * clipboard. The file also registers the "more" screens with the storyboard "Main".
 */
#include "VRDMoreViewController.h"

#include "ActionSheet.h"
#include "AnalyticsKit.h"
#include "AppConfig.h"
#include "Assets.h"
#include "Dispatch.h"
#include "ItemViews.h"
#include "NavigationController.h"
#include "QRCodeDetector.h"
#include "QRCodeScannerController.h"
#include "Storyboard.h"
#include "UIKitVRDAddition.h"
#include "VRDAddition.h"
#include "VRDFeedbackController.h"
#include "VRDHelper.h"
#include "VRDNavigationController.h"
#include "VRDSetViewController.h"
#include "VRDUploadProgressController.h"
#include "HVNetworkTipView.h"
#include "VRDWebViewController.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

// One list row: section and row are the address tableView_didSelectRowAtIndexPath switches on, and
// title is a key for localized.
struct StaticRow
{
    int section;
    int row;
    const char *title;
    const char *segue; // the screen a row without code leads to
};

// Rows must stay grouped by section, since viewDidLoad adds a header each time the section
// changes, and a section split across the table would get two headers. A row with no segue does
// nothing unless tableView_didSelectRowAtIndexPath has a branch for its address.
const StaticRow kRows[] = {
    {0, 0, "扫描二维码", nullptr},
    {1, 0, "帮助", nullptr},
    {1, 1, "意见反馈", "VRDFeedbackController"},
    {1, 2, "关于云穗集", nullptr},
    {1, 3, "当前版本", nullptr},
    {2, 0, "上传进度", "VRDUploadProgressController"},
    {2, 1, "已上传文件", "VRDHasUploadedController"},
    {2, 2, "设置", "VRDSetViewController"},
};

// Each row item stores its table address under these roles; header items store none, which is how
// the open handler tells them apart.
constexpr int kSectionRole = Qt::UserRole;
constexpr int kRowRole = Qt::UserRole + 1;

// Rows carry their accessory arrow at the right end, as table cells do.
class AccessoryDelegate : public ItemViews::InsetDelegate
{
public:
    using ItemViews::InsetDelegate::InsetDelegate;

protected:
    // Moves the accessory icon, set as the item's decoration, to after the text instead of before
    // it.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        ItemViews::InsetDelegate::initStyleOption(option, index);
        option->decorationPosition = QStyleOptionViewItem::Right;
    }
};

// The path is appended as plain text to the configured web host, with no separator added between
// them.
QUrl webPage(const QString &path)
{
    return QUrl(AppConfig::instance().value(QStringLiteral("hosts.web")) + path);
}

} // namespace

VRDMoreViewController::VRDMoreViewController(QWidget *parent)
    : ViewController(parent)
{
    setTitle(localized("更多"));
}

void VRDMoreViewController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new QListWidget(this);
    m_tableView->setFrameShape(QFrame::NoFrame);
    // Sized for the accessory arrow image each row carries.
    m_tableView->setIconSize(QSize(8, 14));
    m_tableView->setLayoutDirection(Qt::LeftToRight);
    m_tableView->setItemDelegate(new AccessoryDelegate(m_tableView));
    layout->addWidget(m_tableView);

    // -1 matches no section, so the first row always gets a header above it.
    int section = -1;
    const QIcon accessory = Assets::iconNamed(QStringLiteral("icon_tableViewCell_accessoryView"));
    for (const StaticRow &r : kRows) {
        if (r.section != section) {
            section = r.section;
            auto *header = new QListWidgetItem(m_tableView);
            header->setFlags(Qt::NoItemFlags);
            // A 15 px grey spacer that cannot be selected; real rows are 44 px.
            header->setSizeHint(QSize(0, 15));
            header->setBackground(QColor(239, 239, 244));
        }
        auto *item = new QListWidgetItem(localized(r.title), m_tableView);
        item->setData(kSectionRole, r.section);
        item->setData(kRowRole, r.row);
        item->setData(Qt::DecorationRole, accessory);
        item->setSizeHint(QSize(0, 44));
    }
    ItemViews::onRowOpened(m_tableView, this, [this](const QModelIndex &index) {
        if (!index.data(kSectionRole).isValid())
            return; // a section header
        // Selection is cleared before acting, so the row does not stay selected while the next
        // screen shows.
        m_tableView->clearSelection();
        tableView_didSelectRowAtIndexPath(index.data(kSectionRole).toInt(), index.data(kRowRole).toInt());
    });
}

void VRDMoreViewController::viewWillAppear(bool)
{
    // Back on the list: the row the worker opened is marked, as in every list.
    ItemViews::markCurrentRow(m_tableView);
}

void VRDMoreViewController::tableView_didSelectRowAtIndexPath(int section, int row)
{
    // These branches cover the rows whose segue is null; every other address falls through to the
    // table lookup.
    if (section == 0 && row == 0) {
        auto *sheet = new ActionSheet(localized("扫描二维码"), this, localized("取消"), QString(),
                                      {localized("打开相机"), localized("打开相册")});
        sheet->show();
    } else if (section == 1 && row == 0) {
        // Help gets no fixed title, only a default shown until the page gives one; about, below,
        // gets a fixed title.
        pushWebPage(helpUrl(), QString(), localized("帮助"));
    } else if (section == 1 && row == 2) {
        pushWebPage(aboutUrl(QDate::currentDate()), localized("关于云穗集"));
    } else if (section == 1 && row == 3) {
        (new AlertView(localized("当前版本"), VRDHelper::releaseVersion(), nullptr, localized("确定")))->show();
    } else {
        // Looks up the row's segue; an address with no segue, or one not in the table, opens
        // nothing.
        for (const StaticRow &r : kRows) {
            if (r.section == section && r.row == row && r.segue)
                performSegue(QString::fromLatin1(r.segue));
        }
    }
}

QUrl VRDMoreViewController::helpUrl()
{
    return webPage(QStringLiteral("device/help.html"));
}

QUrl VRDMoreViewController::aboutUrl(const QDate &today)
{
    // Version and build are inserted as they are, while channel and date are percent-encoded; the
    // date is six digits (yyMMdd), so this parameter changes once a day.
    return webPage(QStringLiteral("device/about.html?os=2&version=%1&build=%2&channel=%3&t=%4")
                       .arg(VRDHelper::releaseVersion(), VRDHelper::buildVersion(),
                            VRDAddition::encodeUrlText(VRDHelper::channelId()),
                            VRDAddition::encodeUrlText(today.toString(QStringLiteral("yyMMdd")))));
}

void VRDMoreViewController::pushWebPage(const QUrl &url, const QString &title, const QString &defaultTitle)
{
    // The page is handed to the navigation stack or to the presentation below.
    auto *page = new VRDWebViewController;
    page->setUrl(url);
    if (!title.isEmpty())
        page->setTitle(title);
    page->setDefaultTitle(defaultTitle);
    // Pushed when there is a navigation stack, presented modally otherwise.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(page, true);
    else
        presentViewController(page, true);
}

void VRDMoreViewController::performSegue(const QString &identifier)
{
    if (identifier.isEmpty())
        return;
    // An identifier not registered under "Main" yields null, and the tap is ignored.
    ViewController *destination = Storyboard::instantiate(QStringLiteral("Main"), identifier);
    if (!destination)
        return;
    // Every segue's destination hides the tab bar.
    destination->setHidesBottomBarWhenPushed(true);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(destination, true);
    else
        presentViewController(destination, true);
}

void VRDMoreViewController::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // The action sheet is recognised by its type before any tag check; its indices 0 and 1 mean
    // the camera and a picture file.
    if (dynamic_cast<ActionSheet *>(alert)) {
        // After the sheet has gone.
        Dispatch::async_main([self = QPointer<VRDMoreViewController>(this), buttonIndex] {
            if (!self)
                return;
            if (buttonIndex == 0)
                self->openScanner();
            else if (buttonIndex == 1)
                self->openPicker();
        });
        return;
    }
    // Only button 1 of the result alert copies, and it copies whatever m_qrcodeText holds at that
    // moment.
    if (alert->tag() == ResultAlertTag && buttonIndex == 1)
        QGuiApplication::clipboard()->setText(m_qrcodeText);
}

void VRDMoreViewController::openScanner()
{
    // This controller becomes the scanner's delegate, so qrcodeScanner or qrcodeScannerCanceled is
    // what closes it; the scanner is wrapped in a navigation controller for presentation.
    auto *scanner = new QRCodeScannerController;
    scanner->setDelegate(this);
    presentViewController(new VRDNavigationController(scanner), true);
    AnalyticsKit::shared().event(QStringLiteral("qr_code"), {{QStringLiteral("action"), QStringLiteral("scan")}});
}

void VRDMoreViewController::openPicker()
{
    auto *picker = new QFileDialog(this, localized("选择图片"), QString(),
                                   localized("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    // The dialog deletes itself when closed; open() does not block, so the chosen file arrives
    // through fileSelected.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setFileMode(QFileDialog::ExistingFile);
    connect(picker, &QFileDialog::fileSelected, this,
            [this](const QString &path) { imagePickerController(QImage(path)); });
    picker->open();
    AnalyticsKit::shared().event(QStringLiteral("qr_code"), {{QStringLiteral("action"), QStringLiteral("parse")}});
}

void VRDMoreViewController::imagePickerController(const QImage &image)
{
    const std::optional<QString> text = QRCodeDetector::detectImage(image);
    // When nothing is found, a toast is shown and the previous m_qrcodeText stays unchanged.
    if (!text) {
        VRDAddition::showToastWithInformation(this, localized("未检测到二维码"));
        return;
    }
    m_qrcodeText = *text;
    handleDetectText();
}

void VRDMoreViewController::dismissScanner(QRCodeScannerController *scanner)
{
    // A scanner opened by openScanner sits in a navigation controller, so that wrapper is
    // dismissed; a bare scanner dismisses itself.
    ViewController *presented = scanner->navigationController();
    (presented ? presented : scanner)->dismissViewController(true);
}

void VRDMoreViewController::qrcodeScanner(QRCodeScannerController *scanner, const QString &text)
{
    dismissScanner(scanner);
    // An empty result only closes the scanner and shows no alert.
    if (text.isEmpty())
        return;
    m_qrcodeText = text;
    handleDetectText();
}

void VRDMoreViewController::qrcodeScannerCanceled(QRCodeScannerController *scanner)
{
    dismissScanner(scanner);
}

void VRDMoreViewController::handleDetectText()
{
    auto *alert = new AlertView(localized("结果"), m_qrcodeText, this, localized("取消"), {localized("复制")});
    // The tag lets clickedButtonAtIndex recognise this alert as the one whose button 1 copies.
    alert->setTag(ResultAlertTag);
    alert->show();
}

void registerMoreScreens()
{
    const QString main = QStringLiteral("Main");
    // The "more" tab itself is registered under the identifier SystemSettingController.
    Storyboard::registerScreen(main, QStringLiteral("SystemSettingController"),
                               [] { return new VRDMoreViewController; });
    Storyboard::registerScreen(main, QStringLiteral("VRDSetViewController"), [] { return new VRDSetViewController; });
    Storyboard::registerScreen(main, QStringLiteral("VRDFeedbackController"),
                               [] { return new VRDFeedbackController; });
    // The remaining registrations are left to registerUploadScreens.
    registerUploadScreens();
}
