#include "VRDRecordListController.h"

#include "AudioSession.h"
#include "AudioTranscoder.h"
#include "CallRecordFiles.h"
#include "Dispatch.h"
#include "ItemViews.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "ProgressHUD.h"
#include "UIKitVRDAddition.h"
#include "VRDAddition.h"
#include "VRDAudioConverter.h"
#include "VRDObject.h"
#include "VRDRecordListCell.h"
#include "VRDRecordListModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

QThreadPool *decodePool()
{
    static QThreadPool *pool = Dispatch::newSerialQueue();
    return pool;
}

// The AAC copy decoded for the player, which plays PCM.
QString playbackFile()
{
    return Paths::tmp() + QStringLiteral("/record_play.wav");
}

} // namespace

VRDRecordListController::VRDRecordListController(QWidget *parent)
    : ViewController(parent)
{
}

VRDRecordListController::~VRDRecordListController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    stopPlayer();
}

void VRDRecordListController::buildLayout()
{
    m_uploadTotalTimeLabel = new QLabel(this);
    m_needUploadTotalTimeLabel = new QLabel(this);
    m_model = new VRDRecordListModel(this);
    m_cell = new VRDRecordListCell(this);
    m_cell->setObjectName(QStringLiteral("RecordListCell"));
    m_tableView = new QListView(this);
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(m_cell);
    m_tableView->setUniformItemSizes(true);
    m_tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tableView->installEventFilter(this);
    // Space turns the marked row's switch over (the cell's key): only Tab's mark is shared.
    ItemViews::markRowOnTab(m_tableView);
    m_selectAllBtn = new QPushButton(this);
    VRDRecordListCell::styleSelectButton(m_selectAllBtn);
    m_selectAllLabel = new QLabel(this);
    m_uploadBtn = new QPushButton(this);
    m_uploadBtn->setMinimumHeight(44);

    auto *totals = new QHBoxLayout;
    totals->addWidget(m_uploadTotalTimeLabel);
    totals->addWidget(m_needUploadTotalTimeLabel);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_selectAllBtn);
    bottom->addWidget(m_selectAllLabel);
    bottom->addWidget(m_uploadBtn, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(totals);
    layout->addWidget(m_tableView, 1);
    layout->addLayout(bottom);

    // The button's own toggle is undone: the action decides from the state before the tap.
    connect(m_selectAllBtn, &QPushButton::clicked, this, [this] {
        m_selectAllBtn->setChecked(!m_selectAllBtn->isChecked());
        selectAllFilesAction();
    });
    connect(m_uploadBtn, &QPushButton::clicked, this, [this] { upload(); });
    connect(m_cell, &VRDRecordListCell::rowTapped, this, [this](const QModelIndex &index) { didSelectRow(index.row()); });
    connect(m_tableView, &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const int row = m_tableView->indexAt(pos).row();
        if (row < 0 || row >= m_recordAssests.size())
            return;
        // The rows may be listed anew while the menu is open: the recording is kept, not its row.
        const QString recording = m_recordAssests.at(row)->referencePath();
        QMenu menu;
        QAction *remove = menu.addAction(localized("删除"));
        if (menu.exec(m_tableView->viewport()->mapToGlobal(pos)) == remove)
            commitDeleteForRow(rowOf(&VRDAsset::referencePath, recording));
    });
}

void VRDRecordListController::viewDidLoad()
{
    buildLayout();
    setTitle(localized("录音文件"));
    VRDAddition::customAppearance(m_uploadBtn, 0);
    m_uploadBtn->setText(localized("上传选中文件"));
    m_selectAllLabel->setText(localized("全选"));

    updateRecordStatus();

    NotificationCenter::defaultCenter().addObserver(this, VRDAudioConverter::CompletionNotification,
                                                    [this](const Notification &) { updateRecordStatus(); });
    m_placeholder = EmptyListPlaceholder::attach(m_tableView, this);
    NotificationCenter::defaultCenter().addObserver(this, VRDRecordListCell::SelectFilesChanged,
                                                    [this](const Notification &) { selectFilesChaged(); });
}

void VRDRecordListController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (m_tableView)
        m_tableView->clearSelection();
}

QString VRDRecordListController::titleForEmptyDataSet()
{
    return localized("暂无录音文件");
}

bool VRDRecordListController::eventFilter(QObject *watched, QEvent *event)
{
    // The keys act on the marked row, the one the worker sees: Return plays it as a tap does,
    // Delete asks to delete it. Space stays the switch's.
    if (watched == m_tableView && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_tableView->currentIndex();
        const bool marked = current.isValid() && m_tableView->selectionModel()
            && m_tableView->selectionModel()->isSelected(current);
        if (marked && !(key->modifiers() & ~Qt::KeypadModifier)) {
            switch (key->key()) {
            case Qt::Key_Delete:
                askToDeleteRow(current.row());
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                didSelectRow(current.row());
                return true;
            default:
                break;
            }
        }
    }
    return ViewController::eventFilter(watched, event);
}

void VRDRecordListController::askToDeleteRow(int row)
{
    if (row < 0 || row >= m_recordAssests.size())
        return;
    // The rows may be listed anew while the question is open: the recording is kept, not its row.
    const QString recording = m_recordAssests.at(row)->referencePath();
    auto *alert = new AlertView(localized("温馨提示"), localized("确定要删除此录音吗？删除后无法恢复。"), nullptr,
                                localized("取消"), {localized("确定")});
    alert->setPreferredButtonIndex(alert->cancelButtonIndex()); // the other one loses the recording
    QPointer<VRDRecordListController> self(this);
    alert->showWithCompletionBlock([self, recording](AlertView *asked, int index) {
        if (self && index != asked->cancelButtonIndex())
            self->commitDeleteForRow(self->rowOf(&VRDAsset::referencePath, recording));
    });
}

void VRDRecordListController::updateRecordStatus()
{
    if (m_audioPlayer && m_audioPlayer->isPlaying())
        m_audioPlayer->pause();
    // Every re-listing selects every row; with none there is nothing "全选" could stand for.
    m_selectAllBtn->setChecked(!m_recordAssests.isEmpty());
    ++m_listingsUnderWay;
    // Listings run side by side and may come back in any order: one that read the folders
    // before a deletion would bring the deleted recording back.
    const int generation = ++m_listGeneration;
    QPointer<VRDRecordListController> self(this);
    Dispatch::async_global([self, generation, lister = m_lister, folder = m_path] {
        Dispatch::async_main([self, generation, listing = lister(folder, VRDObject::currentUserId())] {
            if (!self)
                return;
            --self->m_listingsUnderWay;
            if (generation != self->m_listGeneration)
                return; // a newer listing is on its way
            if (!listing)
                return; // nobody logged in: the screen keeps what it shows
            self->m_recordAssests.clear();
            for (const VRDAsset &row : listing->rows)
                self->m_recordAssests.append(std::make_shared<VRDAsset>(row));
            self->m_uploadTotalTimeLabel->setText(localized("已上传总时长：")
                                                  + VRDAddition::stringWithDuration(listing->uploadedTotal));
            self->m_needUploadTotalTimeLabel->setText(localized("待上传总时长：")
                                                      + VRDAddition::stringWithDuration(listing->waitingTotal));
            self->reloadData(listing->durations);
            self->selectFilesChaged();
            emit self->recordStatusUpdated();
        });
    });
}

void VRDRecordListController::reloadData(const QList<double> &durations)
{
    m_model->reload(m_recordAssests, durations); // the placeholder follows the model
    m_lastIndexPath = -1;
    // A recording that started while the folders were read plays on, and its row shows it.
    if (m_audioPlayer && m_audioPlayer->isPlaying()) {
        m_lastIndexPath = rowOf(&VRDAsset::path, m_playingCopy);
        m_model->setPlayingRow(m_lastIndexPath);
    }
}

int VRDRecordListController::rowOf(QString (VRDAsset::*field)() const, const QString &value) const
{
    const auto listed = std::find_if(m_recordAssests.cbegin(), m_recordAssests.cend(),
                                     [field, &value](const auto &asset) { return ((*asset).*field)() == value; });
    return listed == m_recordAssests.cend() ? -1 : int(listed - m_recordAssests.cbegin());
}

void VRDRecordListController::selectFilesChaged()
{
    bool all = !m_recordAssests.isEmpty();
    for (const auto &asset : std::as_const(m_recordAssests))
        all = all && asset->needed();
    m_selectAllBtn->setChecked(all);
}

void VRDRecordListController::selectAllFilesAction()
{
    if (m_recordAssests.isEmpty()) {
        m_selectAllBtn->setChecked(false);
        return;
    }
    m_model->setAllNeeded(!m_selectAllBtn->isChecked());
    m_selectAllBtn->setChecked(!m_selectAllBtn->isChecked());
}

void VRDRecordListController::stopPlayer()
{
    ++m_playGeneration; // a decoding under way no longer plays
    if (m_audioPlayer) {
        m_audioPlayer->setDelegate(nullptr);
        m_audioPlayer->pause();
        // May be inside its own callback.
        m_audioPlayer.release()->deleteLater();
    }
}

void VRDRecordListController::didSelectRow(int row)
{
    if (row < 0 || row >= m_recordAssests.size())
        return;
    if (row == m_lastIndexPath && m_audioPlayer && m_audioPlayer->isPlaying())
        return;
    if (m_lastIndexPath >= 0 && m_lastIndexPath != row)
        deselectRow(m_lastIndexPath);
    m_lastIndexPath = row;
    stopPlayer();

    // Decoding a long recording takes a good part of a second: off the main thread, one at a
    // time (they share the playback file), and only the latest tap plays.
    const QString copy = m_recordAssests.at(row)->path();
    const int generation = m_playGeneration;
    AudioSession::sharedInstance().setActive(true);
    auto *decoding = new QFutureWatcher<bool>(this);
    connect(decoding, &QFutureWatcherBase::finished, this, [this, decoding, copy, generation] {
        decoding->deleteLater();
        if (generation == m_playGeneration)
            startPlayback(copy, decoding->result());
    });
    decoding->setFuture(QtConcurrent::run(decodePool(), [copy] {
        return QFile::exists(copy) && AudioTranscoder::transcode(copy, playbackFile(), AudioTranscoder::Target::PcmWav);
    }));
}

void VRDRecordListController::startPlayback(const QString &copy, bool decoded)
{
    // The folders may have been read again meanwhile: the row is found by its recording.
    const int row = rowOf(&VRDAsset::path, copy);
    if (row < 0)
        return; // deleted meanwhile
    m_lastIndexPath = row;
    auto player = std::make_unique<AudioPlayer>();
    if (!decoded || !player->openFile(playbackFile()) || !player->play()) {
        (new AlertView(localized("温馨提示"), localized("播放失败，可能音频还未转换完毕，请稍后重试。"), nullptr,
                       localized("知道了")))
            ->show();
        deselectRow(row);
        return;
    }
    player->setDelegate(this);
    m_audioPlayer = std::move(player);
    m_playingCopy = copy;
    m_model->setPlayingRow(row);
}

void VRDRecordListController::deselectRow(int row)
{
    if (m_model->playingRow() == row)
        m_model->setPlayingRow(-1);
    m_tableView->selectionModel()->select(m_model->index(row), QItemSelectionModel::Deselect);
}

void VRDRecordListController::audioPlayerReachedEndOfFile(AudioPlayer *)
{
    deselectRow(m_lastIndexPath);
    stopPlayer();
}

void VRDRecordListController::commitDeleteForRow(int row)
{
    if (row < 0 || row >= m_recordAssests.size())
        return;
    // The re-listing stops playback anyway; stopping now also drops a decoding under way,
    // whose row number the removal would shift.
    if (m_lastIndexPath >= 0)
        deselectRow(m_lastIndexPath);
    stopPlayer();
    m_lastIndexPath = -1;
    const std::shared_ptr<VRDAsset> asset = m_recordAssests.takeAt(row);
    m_model->removeAssetAt(row);
    CallRecordFiles::deleteRecording(*asset);
    updateRecordStatus();
}

void VRDRecordListController::upload()
{
    if (m_recordAssests.isEmpty()) {
        goBack();
        return;
    }
    const bool any = std::any_of(m_recordAssests.cbegin(), m_recordAssests.cend(),
                                 [](const auto &asset) { return asset->needed(); });
    if (!any) {
        VRDAddition::showToastWithInformation(this, localized("请选择需要上传的文件"));
        return;
    }
    auto *alert = new AlertView(localized("温馨提示"),
                                localized("我们会安静的上传选中文件，进度可以在更多－上传进度界面查看"), this,
                                localized("取消"), {localized("确定")});
    alert->setTag(1999);
    alert->show();
}

void VRDRecordListController::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    if (alert->tag() == 1999 && buttonIndex == alert->cancelButtonIndex() + 1)
        uploadSelectedFiles();
}

void VRDRecordListController::uploadSelectedFiles()
{
    ProgressHUD::show(QString(), ProgressHUD::MaskBlack);
    QList<VRDAsset> selected;
    for (const auto &asset : std::as_const(m_recordAssests)) {
        if (asset->needed())
            selected.append(*asset);
    }
    QPointer<VRDRecordListController> self(this);
    Dispatch::async_global([self, selected, answers = m_userInfoDict] {
        int refused = 0;
        for (const VRDAsset &row : selected)
            refused += CallRecordFiles::queueRecording(row, answers) ? 0 : 1;
        Dispatch::async_main([self, refused] {
            ProgressHUD::hide();
            if (!self)
                return;
            self->updateRecordStatus();
            if (refused > 0) {
                // Those stay listed; the worker sees them and can try again.
                VRDAddition::showToastWithInformation(self, localized("有%1个文件未能加入上传，请稍后重试").arg(refused));
                return;
            }
            self->goBack();
        });
    });
}

void VRDRecordListController::goBack()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
