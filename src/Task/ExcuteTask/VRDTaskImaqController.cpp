/*
 * The capture screen of an image task: a grid of captured items with an add item, a footer of
 * group texts and an upload button. The configuration, set before viewDidLoad, supplies the group
 * number, the file prefix, the limits and the task type through initValueWithConfig. Camera shots
 * are written directly into the task folder. Library picks are checked for length off the GUI
 * thread, then filtered by count and readability, then exported on a global queue. m_assetPathArr
 * holds the files not yet handed over, and refreshUI rebuilds the cells from it. Upload queues
 * them in VRDTaskFileManager; didQueueGroup keeps the refused ones and adds the rest to
 * m_handedOver.
 */
#include "VRDTaskImaqController.h"

#include "ActionSheet.h"
#include "Assets.h"
#include "Dispatch.h"
#include "ExportManager.h"
#include "HVJSONKit.h"
#include "MediaPicker.h"
#include "NavigationController.h"
#include "Paths.h"
#include "SafeFile.h"
#include "ProgressHUD.h"
#include "Storyboard.h"
#include "UIKitVRDAddition.h"
#include "VRDAsset.h"
#include "VRDHelperPermission.h"
#include "VRDImaqCollectionCell.h"
#include "VRDImaqCollectionFooterView.h"
#include "VRDLog.h"
#include "VRDObject.h"
#include "VRDRequestRunner.h"
#include "VRDTaskFileManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// QCoreApplication::translate looks the text up in the "Localizable" context and returns the
// source text itself when there is no translation.
QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

// The double is converted with int(), which truncates toward zero, so 3.9 becomes 3.
int configInt(const QJsonObject &configuration, const char *key)
{
    return int(ValueHelper::vrd_numberValueForKey(configuration, QLatin1String(key)).toDouble());
}

enum class AssetKind { Photo, Video, Other };

// mimeTypeForFile uses the file's name and, where needed, its content. Only JPEG and its subtypes
// count as photos, and any "video/" type counts as video. A PNG, for example, is Other, and
// didFinishPickingAssets skips it.
AssetKind assetKind(const QString &path)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
    if (mime.inherits(QStringLiteral("image/jpeg")))
        return AssetKind::Photo;
    if (mime.name().startsWith(QLatin1String("video/")))
        return AssetKind::Video;
    return AssetKind::Other;
}

// Video items show a plain play mark: a picked file has no library thumbnail.
QImage videoMark(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(60, 60, 60));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // The triangle is drawn around the centre, 28 px tall with its tip 14 px to the right. For the
    // 80×80 thumbnail the points are (30,26), (30,54) and (54,40).
    const QPointF c(size.width() / 2.0, size.height() / 2.0);
    p.drawPolygon(QPolygonF{{c.x() - 10, c.y() - 14}, {c.x() - 10, c.y() + 14}, {c.x() + 14, c.y()}});
    return image;
}

// The cell size; thumbnails are 10 px smaller (80×80). The spacing is used both by the grid and by
// the column count in refreshUI.
constexpr int kItemSize = 90;
constexpr int kItemSpacing = 5;

} // namespace

VRDTaskImaqController::VRDTaskImaqController(QWidget *parent)
    : ViewController(parent)
{
}

VRDTaskImaqController::~VRDTaskImaqController() = default;

void VRDTaskImaqController::setConfiguration(const QJsonObject &configuration)
{
    // initValueWithConfig does nothing until this flag is set.
    m_configuration = configuration;
    m_hasConfiguration = true;
}

bool VRDTaskImaqController::isVideoDurationAllowed(double seconds)
{
    // Worked values: 0.5 rounds to 1 and is allowed, 0.49 rounds to 0 and is refused, 120.49 is
    // allowed, and 120.5 rounds to 121 and is refused.
    const double whole = std::round(seconds); // halves away from zero
    return whole >= 1 && whole <= 120;
}

QJsonObject VRDTaskImaqController::dataJson(const QJsonObject &configuration, const QJsonObject &answers)
{
    // Answers override key by key. For example, configuration {a:1,b:2} with answers {b:null,c:3}
    // gives {a:1,c:3}.
    QJsonObject data = configuration;
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        if (it.value().isNull())
            data.remove(it.key());
        else
            data.insert(it.key(), it.value());
    }
    return data;
}

QString VRDTaskImaqController::groupFileName(const QString &filePrefix, qsizetype itemNumber, const QString &extension)
{
    // The current time in seconds is shifted by a fixed offset to give the seconds since 2001
    // described in the header. "%.0f" rounds it to a whole number with no exponent.
    const double since2001 = QDateTime::currentMSecsSinceEpoch() / 1000.0 - 978307200.0;
    // The field width of 4 is a minimum: item 7 becomes "0007", while 12345 keeps all five digits.
    return QStringLiteral("%1_%2_%3.%4")
        .arg(filePrefix)
        .arg(itemNumber, 4, 10, QLatin1Char('0'))
        .arg(QString::asprintf("%.0f", since2001), extension);
}

int VRDTaskImaqController::capturedCount() const
{
    // Includes files already taken by the store, so numbering and the maximum continue across a
    // partly refused upload.
    return m_handedOver + int(m_assetPathArr.size());
}

int VRDTaskImaqController::numberOfItems() const
{
    // With max 5 and 2 handed over, 2 pending files give 3 items (2 plus the add item). With 3
    // pending, the captured count reaches 5, so there are 3 items and no add item.
    const int items = int(m_assetPathArr.size());
    return capturedCount() < m_maxImageNum ? items + 1 : items;
}

void VRDTaskImaqController::buildLayout()
{
    m_grid = new QWidget;
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setSpacing(kItemSpacing);
    // The left and right margins total 36, which refreshUI subtracts when it counts columns.
    m_gridLayout->setContentsMargins(18, 15, 18, 5);
    m_gridLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_footer = new VRDImaqCollectionFooterView;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_grid);
    column->addWidget(m_footer);
    // The stretch keeps the grid and the footer at the top of the scrolled content.
    column->addStretch();
    auto *scroll = new QScrollArea(this);
    // Tab goes to the items themselves; the area would be a stop with nothing to show for it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);

    // The button sits outside the scroll area, so it stays visible; refreshUI hides it below the
    // minimum.
    m_uploadBtn = new QPushButton(localized("上传"), this);
    m_uploadBtn->setMinimumHeight(44);
    VRDAddition::customAppearance(m_uploadBtn, 0);
    connect(m_uploadBtn, &QPushButton::clicked, this, [this] { uploadAllImage(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(m_uploadBtn);
}

void VRDTaskImaqController::viewDidLoad()
{
    // Order matters. The widgets must exist before refreshUI touches them, and the configuration
    // values (group, limits, type) must be read before refreshUI counts the items and fills the
    // footer.
    buildLayout();
    initValueWithConfig();
    m_backItem = barButton(Assets::iconNamed(QStringLiteral("icon_navigation_backBtn")), [this] { actionBack(); });
    m_backItem->setStyleSheet(QStringLiteral("margin-left: -9px;"));
    setLeftBarButtonItem(m_backItem);
    refreshUI();
}

void VRDTaskImaqController::initValueWithConfig()
{
    // Without a configuration, m_filePrefix stays empty, so saving shows a toast. m_maxImageNum
    // also stays 0, so no add item appears.
    if (!m_hasConfiguration)
        return;
    const QString userId = VRDObject::currentUserId();
    m_relativePath = VRDObject::taskFolder(m_Tid);
    // Group files carry their owner and stay inside the task folder, or are not written at all.
    const QString prefix = QStringLiteral("%1_%2_%3_").arg(userId, m_Tid, m_seriesNumber);
    // ... and their names, group and item numbers included, are ones the file system takes.
    const bool usable = !userId.isEmpty() && !m_relativePath.isNull() && Paths::isSafeComponent(m_seriesNumber)
        && Paths::isSafeComponent(groupFileName(prefix + QStringLiteral("G9999"), 9999, QStringLiteral("jpg")));
    // Set even when the group is unusable, so the footer still shows a group ID. The empty prefix
    // is what blocks saving.
    m_groupId = QStringLiteral("G0001");
    if (!usable)
        VRDLogError(QStringLiteral("no group files for user \"%1\", task \"%2\", serial \"%3\"")
                        .arg(userId, m_Tid, m_seriesNumber));
    m_filePrefix = usable ? prefix + m_groupId : QString();

    if (usable) {
        const QString folder = Paths::expandTilde(m_relativePath);
        QDir dir(folder);
        if (dir.exists()) {
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            // Picks the first group whose prefix starts no entry in the folder, hidden entries
            // included. If files for G0001 and G0002 exist, the result is G0003 with m_groupIndex
            // 3.
            for (int n = 1;; ++n) {
                m_groupIndex = n;
                m_groupId = QString::asprintf("G%04d", n);
                m_filePrefix = prefix + m_groupId;
                const bool used = std::any_of(entries.begin(), entries.end(),
                                              [this](const QString &e) { return e.startsWith(m_filePrefix); });
                if (!used)
                    break;
            }
        } else if (!QDir().mkpath(folder)) {
            VRDLogError(localized("创建目录失败：%1").arg(m_relativePath));
        }
    }

    m_minImageNum = configInt(m_configuration, "minImageNum");
    m_maxImageNum = configInt(m_configuration, "maxImageNum");
    m_minGroupNum = configInt(m_configuration, "minGroupNum");
    m_maxGroupNum = configInt(m_configuration, "maxGroupNum");
    // A missing taskType means Photos. A value other than 1 or 2 gives an empty rule text and no
    // thumbnails, and the picker offers all assets.
    m_taskType = m_configuration.contains(QLatin1String("taskType")) ? uint(configInt(m_configuration, "taskType"))
                                                                      : uint(Photos);
    m_once = m_configuration.value(QLatin1String("once"));
}

QString VRDTaskImaqController::ruleText() const
{
    const char *rule = m_taskType == Photos ? "每组拍摄图片不少于%1张，最多不超过%2张"
                       : m_taskType == Videos ? "每组拍摄视频不少于%1个，最多不超过%2个"
                                              : nullptr;
    return rule ? localized(rule).arg(m_minImageNum).arg(m_maxImageNum) : QString();
}

void VRDTaskImaqController::refreshUI()
{
    // With a minimum of 0, the button is always shown.
    m_uploadBtn->setHidden(capturedCount() < m_minImageNum);

    // The items are made anew: the focus stays with the add item, or with the item at the same
    // place, so the worker's next key lands where it did. The window's own focus: after a pick
    // the dialog's window may still be the active one.
    const auto focused = std::find(m_cells.cbegin(), m_cells.cend(), window()->focusWidget());
    const int focusedItem = focused == m_cells.cend() ? -1 : int(focused - m_cells.cbegin());
    const bool addFocused = focusedItem >= 0 && focusedItem == m_assetPathArrShown;
    qDeleteAll(m_cells);
    m_cells.clear();
    // One spacing is added because n items need only n-1 gaps. A width of 500 gives (500-36+5)/95
    // = 4 columns, and at least 1 column is always kept.
    const int columns = qMax(1, (width() - 36 + kItemSpacing) / (kItemSize + kItemSpacing));
    const int items = numberOfItems();
    for (int item = 0; item < items; ++item) {
        auto *cell = new VRDImaqCollectionCell(m_grid);
        // The tag is the item index: clicks report it, and loadThumbnail compares it.
        cell->setTag(item);
        connect(cell, &VRDImaqCollectionCell::clicked, this, [this](int tag) { didSelectItemAtIndex(tag); });
        m_gridLayout->addWidget(cell, item / columns, item % columns);
        // Shown now, not when the layout gets round to it: a hidden item cannot take over the
        // focus of a window that is not the active one.
        cell->show();
        m_cells.append(cell);
        // The index equal to the list size is the add item, present only when numberOfItems
        // counted it.
        if (item == m_assetPathArr.size())
            cell->setImage(Assets::imageNamed(QStringLiteral("addimge_add")));
        else
            loadThumbnail(cell, item);
    }
    m_assetPathArrShown = int(m_assetPathArr.size());
    // Tab goes through the items before the upload button below them.
    if (!m_cells.isEmpty())
        QWidget::setTabOrder(m_cells.last(), m_uploadBtn);
    // Example: 2 files plus a focused add item, then one file picked, leaves 3 files plus the add
    // item, and focus goes to the last cell. If item 4 was focused and only 3 cells remain, focus
    // goes to cell 2.
    if (focusedItem >= 0 && !m_cells.isEmpty())
        m_cells.at(addFocused ? int(m_cells.size()) - 1 : qMin(focusedItem, int(m_cells.size()) - 1))
            ->setFocus(Qt::OtherFocusReason);
    updateRelatedLabel();
    // As a grid lays out its footer after a reload: the footer's own texts are the last word.
    QTimer::singleShot(0, this, &VRDTaskImaqController::layoutFooter);
}

void VRDTaskImaqController::loadThumbnail(VRDImaqCollectionCell *cell, int item)
{
    const QSize size(kItemSize - 10, kItemSize - 10);
    // Videos are not decoded; every video item gets the drawn mark.
    if (m_taskType == Videos) {
        cell->setImage(videoMark(size));
        return;
    }
    if (m_taskType != Photos)
        return;
    const QString path = Paths::expandTilde(m_assetPathArr.at(item));
    // Decoding and scaling run off the GUI thread. The image is stretched to 80×80 regardless of
    // its aspect ratio.
    VRDRequestRunner::onGlobalQueue(
        cell, [path, size] { return QImage(path).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); },
        [cell, item](const QImage &image) {
            // The image is applied only while the cell's tag still names this item.
            if (cell->tag() == item)
                cell->setImage(image);
        });
}

void VRDTaskImaqController::updateRelatedLabel()
{
    if (!m_footer)
        return;
    m_footer->groupIdLabel()->setText(localized("当前组号：%1").arg(m_groupId));
    // The group count is fixed at 1, and only the files not yet handed over are counted.
    m_footer->taskStatusLabel()->setText(localized("拍摄情况：共1组 共%1项").arg(m_assetPathArr.size()));
    m_footer->descLabel()->setText(ruleText());
}

void VRDTaskImaqController::layoutFooter()
{
    // Bare group ID and shorter status text; since this runs after updateRelatedLabel, these are
    // the texts that stay.
    m_footer->groupIdLabel()->setText(m_groupId);
    m_footer->taskStatusLabel()->setText(localized("共1组 共%1项").arg(m_assetPathArr.size()));
    m_footer->descLabel()->setText(ruleText());
}

void VRDTaskImaqController::didSelectItemAtIndex(int item)
{
    if (item == m_assetPathArr.size()) {
        showImgChooseView();
        return;
    }
    // Only photo tasks open the browser. Clicks on video items, or on indexes outside the list, do
    // nothing.
    if (m_taskType != Photos || item < 0 || item >= m_assetPathArr.size())
        return;
    // Every picture is loaded at full size on the GUI thread in list order, so the browser page
    // index equals the item index.
    QList<QImage> images;
    for (const QString &path : std::as_const(m_assetPathArr))
        images.append(QImage(Paths::expandTilde(path)));
    auto *browser = qobject_cast<VRDImageBrowserController *>(
        Storyboard::instantiate(QStringLiteral("Task"), QStringLiteral("ImageBrowserController")));
    NavigationController *nav = navigationController();
    if (!browser || !nav) {
        delete browser;
        return;
    }
    browser->setImageArr(images);
    browser->setAssetPathArray(m_assetPathArr);
    browser->setCurPage(item);
    // The browser reports its edited list back through imageBrowserPickerWithassetPathArray.
    browser->setDelegate(this);
    nav->pushViewController(browser, true);
}

void VRDTaskImaqController::showImgChooseView()
{
    // Video tasks skip the sheet and go straight to the library, with no camera option.
    if (m_taskType == Videos) {
        pickAssetFromPhotoLibrary();
        return;
    }
    // In clickedButtonAtIndex, the destructive button opens the library and the following button
    // opens the camera.
    auto *sheet = new ActionSheet(QString(), this, localized("取消"), localized("相册"), {localized("拍照")});
    sheet->setTag(ChooseSheetTag);
    sheet->show();
}

void VRDTaskImaqController::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Actions are deferred to the main loop after the sheet closes, and the guarded pointer skips
    // them if the screen is gone by then.
    QPointer<VRDTaskImaqController> self(this);
    if (alert->tag() == ChooseSheetTag) {
        const int library = static_cast<ActionSheet *>(alert)->destructiveButtonIndex();
        if (buttonIndex == library)
            Dispatch::async_main([self] { if (self) self->pickAssetFromPhotoLibrary(); });
        else if (buttonIndex == library + 1)
            Dispatch::async_main([self] { if (self) self->takePhoto(); });
    } else if (alert->tag() == BackAlertTag && buttonIndex == alert->cancelButtonIndex() + 1) {
        // The visit's own files, never handed to the store.
        for (const QString &path : std::as_const(m_assetPathArr))
            QFile::remove(Paths::expandTilde(path));
        m_assetPathArr.clear();
        if (NavigationController *nav = navigationController())
            nav->popViewController(true);
    }
}

void VRDTaskImaqController::takePhoto()
{
    QPointer<VRDTaskImaqController> self(this);
    // The permission answer may arrive later, so the screen is checked first. Denied permission or
    // a missing camera both go to the default denial handling.
    Permission::requestCameraPermission([self](bool granted) {
        if (!self)
            return;
        if (!granted || !ImagePickerController::isCameraAvailable()) {
            Permission::defaultHandleCameraPermissionDenied();
            return;
        }
        auto *picker = new ImagePickerController;
        picker->setDelegate(self);
        self->presentViewController(picker, true);
    });
}

void VRDTaskImaqController::imagePickerController(ImagePickerController *picker, const QImage &originalImage)
{
    // Returning without dismissing leaves the picker open.
    if (m_filePrefix.isEmpty()) {
        VRDAddition::showToastWithInformation(this, localized("无法保存到任务目录"));
        return;
    }
    // Numbering follows every captured file. With 2 handed over and 1 pending, the next photo is
    // item 0004.
    const QString name = groupFileName(m_filePrefix, capturedCount() + 1, QStringLiteral("jpg"));
    // Written aside and renamed when whole: a cut ".jpg" would hold the group number.
    QString error;
    if (!SafeFile::write(Paths::expandTilde(m_relativePath) + QLatin1Char('/') + name,
                         [&originalImage](QIODevice &out) { return originalImage.save(&out, "JPEG", 100); }, &error)) {
        VRDLogError(QStringLiteral("cannot write the photo %1: %2").arg(name, error));
        return; // the picker stays open
    }
    // The list holds the unexpanded path; every use expands the tilde itself.
    m_assetPathArr.append(m_relativePath + QLatin1Char('/') + name);
    refreshUI();
    picker->dismissViewController(true);
}

void VRDTaskImaqController::pickAssetFromPhotoLibrary()
{
    const MediaPicker::Filter filter = m_taskType == Photos   ? MediaPicker::Photos
                                       : m_taskType == Videos ? MediaPicker::Videos
                                                              : MediaPicker::AllAssets;
    const QStringList files = MediaPicker::pick(this, filter);
    // An empty result shows no HUD and changes nothing.
    if (files.isEmpty())
        return;
    // The videos' lengths are read off the GUI thread, the screen blocked meanwhile: a file
    // from outside may take its time.
    ProgressHUD::show(QString(), ProgressHUD::MaskBlack);
    // videosOutOfRange runs on a global queue. Its result goes to one callback that hides the HUD
    // and to one that passes it to choosePickedFiles with the same files.
    VRDRequestRunner::onGlobalQueue(
        this, [files] { return videosOutOfRange(files); }, [](const QStringList &) { ProgressHUD::hide(); },
        [this, files](const QStringList &outOfRange) { choosePickedFiles(files, outOfRange); });
}

QStringList VRDTaskImaqController::videosOutOfRange(const QStringList &files)
{
    QStringList outOfRange;
    for (const QString &file : files) {
        // Only videos are checked; photos and other files pass untouched.
        if (assetKind(file) != AssetKind::Video)
            continue;
        // The log that is uploaded names no folder of the worker's.
        const QString name = QFileInfo(file).fileName();
        // Past 120.5 s a length rounds above the limit: a long file is read no further.
        const std::optional<double> seconds = VRDAsset::durationOfPickedVideo(file, 5000, 120.5);
        // Only an allowed length reaches the continue. An unknown length or one outside the range
        // falls through and is appended.
        if (!seconds)
            VRDLogInfo(QStringLiteral("video %1 left out: its length cannot be read").arg(name));
        else if (!isVideoDurationAllowed(*seconds))
            VRDLogInfo(QStringLiteral("video %1 left out: not 1 to 120 seconds").arg(name));
        else
            continue;
        outOfRange.append(file);
    }
    return outOfRange;
}

void VRDTaskImaqController::choosePickedFiles(const QStringList &files, const QStringList &outOfRange)
{
    // Example: max 5 with 3 captured leaves 2. If the result is 0 or less, the first eligible file
    // triggers the alert.
    const qsizetype remaining = m_maxImageNum - capturedCount();
    QStringList selected;
    QStringList leftOut;
    for (const QString &file : files) {
        // Left-out videos are listed by name and do not use up the remaining count.
        if (outOfRange.contains(file)) {
            leftOut.append(QFileInfo(file).fileName());
            continue;
        }
        // Reaching the limit shows one alert and stops the loop. Later files are not examined, so
        // they are neither selected nor listed as left out.
        if (selected.size() >= remaining) {
            auto *alert = new AlertView(localized("注意"), localized("请不要选择超过%1张图片").arg(remaining), nullptr,
                                        localized("确定"));
            alert->show();
            break;
        }
        // Each unreadable file shows its own alert and is skipped without counting.
        if (!QFileInfo(file).isReadable()) {
            auto *alert = new AlertView(localized("注意"), localized("你选择的资源尚未被下载到您的设备"), nullptr,
                                        localized("确定"));
            alert->show();
            continue;
        }
        selected.append(file);
    }
    // A single alert lists every left-out name.
    if (!leftOut.isEmpty()) {
        const QString names = leftOut.join(localized("、"));
        auto *alert = new AlertView(localized("注意"), localized("只能选择1到120秒的视频，未选入：%1").arg(names), nullptr,
                                    localized("确定"));
        alert->show();
    }
    didFinishPickingAssets(selected);
}

void VRDTaskImaqController::didFinishPickingAssets(const QStringList &files)
{
    if (m_filePrefix.isEmpty()) {
        VRDAddition::showToastWithInformation(this, localized("无法保存到任务目录"));
        return;
    }
    ProgressHUD::show(QString(), ProgressHUD::MaskBlack);
    QPointer<VRDTaskImaqController> self(this);
    // The prefix, folder and next number are copied into the task, so the worker reads no members.
    // For example, next starts at 4 when 3 files are captured.
    Dispatch::async_global([self, files, prefix = m_filePrefix, folder = m_relativePath,
                            next = capturedCount() + 1]() mutable {
        for (const QString &file : files) {
            const AssetKind kind = assetKind(file);
            // Other files are skipped without using up a number.
            if (kind == AssetKind::Other)
                continue;
            // Videos are always named ".mov" and photos ".jpg", whatever the source's own
            // extension.
            const QString name = groupFileName(prefix, next, kind == AssetKind::Video ? "mov" : "jpg");
            const QString path = folder + QLatin1Char('/') + name;
            QString error;
            // A failed export is logged and does not advance next, so the following file takes the
            // same number.
            if (!ExportManager::exportToURL(file, Paths::expandTilde(path), &error)) {
                VRDLogError(QStringLiteral("cannot take %1 into the group: %2").arg(QFileInfo(file).fileName(), error));
                continue;
            }
            ++next;
            // Appended on the main thread in export order: the grid reads the list there.
            Dispatch::async_main([self, path, file, kind] {
                if (!self)
                    return;
                self->m_assetPathArr.append(path);
                // m_vedioAssets keeps each video's source path, in the same order as the video
                // entries of m_assetPathArr.
                if (kind == AssetKind::Video)
                    self->m_vedioAssets.append(file);
            });
        }
        // Queued after every append, so refreshUI sees all the new paths. The HUD is hidden even
        // when the screen is gone.
        Dispatch::async_main([self] {
            ProgressHUD::hide();
            if (self)
                self->refreshUI();
        });
    });
}

void VRDTaskImaqController::uploadAllImage()
{
    // Back stays disabled while queuing runs; didQueueGroup re-enables it only when something was
    // refused.
    m_backItem->setEnabled(false);
    ProgressHUD::show(localized("我们会安静的上传选中文件，进度可以在更多－上传进度界面查看"), ProgressHUD::MaskBlack);
    // Snapshots: the worker uses these copies, not the members.
    const QStringList paths = m_assetPathArr;
    const QJsonObject data = dataJson(m_configuration, m_userInfoDict);
    QElapsedTimer tapped;
    tapped.start();
    QPointer<VRDTaskImaqController> self(this);
    Dispatch::async_global([self, paths, data, tapped] {
        QStringList refused;
        for (const QString &path : paths) {
            // The item's name is the part after the last '/'.
            auto item = std::make_shared<VRDTaskFileItem>(path.section(QLatin1Char('/'), -1), path,
                                                          path + QStringLiteral(".uploaded"), data, true);
            if (!VRDTaskFileManager::sharedManager().addFileItem(item)) // the store logs why
                refused.append(path);
        }
        // The screen closes 2 seconds after the tap at the earliest.
        Dispatch::after_main(int(std::max<qint64>(0, 2000 - tapped.elapsed())), [self, refused] {
            ProgressHUD::hide();
            if (self)
                self->didQueueGroup(refused);
        });
    });
}

void VRDTaskImaqController::didQueueGroup(const QStringList &refused)
{
    // What the store took is its own now; what it refused stays in the group, to be queued by
    // the next tap or discarded by back.
    m_handedOver += int(m_assetPathArr.size() - refused.size());
    QStringList videos;
    qsizetype video = 0;
    // Videos are counted in list order to find each video's index in m_vedioAssets. For paths [v1,
    // p, v2] with v2 refused, index 1 is kept. The size check covers a shorter m_vedioAssets.
    for (const QString &path : std::as_const(m_assetPathArr)) {
        const bool isVideo = assetKind(path) == AssetKind::Video;
        if (isVideo && refused.contains(path) && video < m_vedioAssets.size())
            videos.append(m_vedioAssets.at(video));
        video += isVideo ? 1 : 0;
    }
    m_vedioAssets = videos;
    // The refused paths become the pending list, in the order the worker refused them, which is
    // the snapshot's order.
    m_assetPathArr = refused;
    // Everything was taken, so the screen closes without a rebuild.
    if (refused.isEmpty()) {
        if (NavigationController *nav = navigationController())
            nav->popViewController(true);
        return;
    }
    m_backItem->setEnabled(true);
    refreshUI();
    auto *alert = new AlertView(localized("注意"), localized("有%1个文件未能加入上传，请再点上传").arg(refused.size()),
                                nullptr, localized("确定"));
    alert->show();
}

void VRDTaskImaqController::actionBack()
{
    // With no pending files the screen closes without asking; files already handed over are not in
    // this list.
    if (m_assetPathArr.isEmpty()) {
        if (NavigationController *nav = navigationController())
            nav->popViewController(true);
        return;
    }
    const char *message = m_taskType == Videos ? "您的视频没有上传，返回将不保存您的视频，确定要返回？"
                                               : "您的照片没有上传，返回将不保存您的照片，确定要返回？";
    // This screen is the delegate, so the answer arrives in clickedButtonAtIndex under
    // BackAlertTag.
    auto *alert = new AlertView(localized("提示"), localized(message), this, localized("否"), {localized("是")});
    alert->setTag(BackAlertTag);
    alert->setPreferredButtonIndex(alert->cancelButtonIndex()); // "是" drops the picked files
    alert->show();
}

void VRDTaskImaqController::imageBrowserPickerWithassetPathArray(const QStringList &assetPathArray)
{
    // The browser's list replaces the pending list outright and m_vedioAssets is left as it is;
    // the browser is opened only for photo tasks.
    m_assetPathArr = assetPathArray;
    refreshUI();
}

void registerTaskImaqScreens()
{
    const QString name = QStringLiteral("VRDTaskImaqController");
    Storyboard::registerScreen(name, name, [] { return new VRDTaskImaqController; });
    // This storyboard and name match the instantiate call in didSelectItemAtIndex.
    Storyboard::registerScreen(QStringLiteral("Task"), QStringLiteral("ImageBrowserController"),
                               [] { return new VRDImageBrowserController; });
}
