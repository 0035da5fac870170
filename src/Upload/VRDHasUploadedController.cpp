#include "VRDHasUploadedController.h"

#include "Assets.h"
#include "Dispatch.h"
#include "SyncWait.h"
#include "TaskDetail.h"
#include "TaskInfo.h"
#include "VRDBusinessHelper.h"
#include "VRDHasUploadedCell.h"
#include "VRDHasUploadedModel.h"
#include "VRDObject.h"
#include "VRDParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Localizable", text);
}

void askToDelete(const char *message, int tag, AlertViewDelegate *delegate)
{
    auto *alert = new AlertView(localized("温馨提示"), localized(message), delegate, localized("取消"),
                                {localized("确定")});
    alert->setTag(tag);
    alert->setPreferredButtonIndex(alert->cancelButtonIndex());
    alert->show();
}

// The screen's work on the store, one job at a time in the order asked: a read never
// overtakes the deletion asked before it.
QThreadPool *storePool()
{
    static QThreadPool *pool = Dispatch::newSerialQueue();
    return pool;
}

// Lets go of rows on a pool thread: freeing a hundred thousand records takes longer than a
// frame of the GUI thread.
template<typename T>
void releaseElsewhere(std::shared_ptr<T> rows)
{
    Dispatch::async_global([rows = std::move(rows)]() mutable { rows.reset(); });
}

// Deletes the files of a chunk of records (a file already gone still loses its record), then
// syncs their folders: the file system's journal then holds no more than a chunk's removals for
// the next writer's sync to wait on (a take being queued on the main thread).
void removeFiles(const VRDTaskFileItemList &chunk)
{
    QSet<QString> folders;
    for (const VRDTaskFileItemPtr &item : chunk) {
        const QString path = item->fullPath();
        if (QFile::remove(path))
            folders.insert(QFileInfo(path).path());
    }
    for (const QString &folder : std::as_const(folders)) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

} // namespace

struct VRDHasUploadedController::Listing
{
    VRDTaskFileItemList items;
    QMap<QString, VRDTaskFileItemList> groups;
    QMap<QString, VRDTaskFileItemList> goneByTask;
    QList<VRDHasUploadedModel::Section> sections;
};

VRDHasUploadedController::VRDHasUploadedController(QWidget *parent)
    : ViewController(parent)
{
    setTitle(localized("已上传文件"));
}

void VRDHasUploadedController::viewDidLoad()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new VRDHasUploadedModel(this);
    m_cell = new VRDHasUploadedCell(this);
    m_cell->setObjectName(QStringLiteral("HasuploadedFileCell"));
    connect(m_cell, &VRDHasUploadedCell::deleteSectionClicked, this, &VRDHasUploadedController::deleteSectionAction);
    m_tableView = new QListView(this);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows of two heights are laid out row by row: a thousand a turn of the event loop, as
    // a hundred thousand at once take longer than a frame.
    m_tableView->setLayoutMode(QListView::Batched);
    m_tableView->setBatchSize(1000);
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(m_cell);
    connect(m_tableView, &QListView::clicked, m_tableView, &QListView::clearSelection);
    layout->addWidget(m_tableView);
    m_clearButton = barButton(localized("清空"), [this] { clearAction(); }, this);
    setRightBarButtonItem(m_clearButton);
    m_placeholder = EmptyListPlaceholder::attach(m_tableView, this);
    reloadView();
}

void VRDHasUploadedController::reloadView()
{
    removeAndReload({});
}

void VRDHasUploadedController::removeAndReload(const VRDTaskFileItemList &items)
{
    ++m_pendingReads;
    m_clearButton->setEnabled(false); // until the list shows what is left
    // The deletion is done even when the screen has gone meanwhile; the rows reach only a
    // screen that is still there.
    storePool()->start([self = QPointer<VRDHasUploadedController>(this), items] {
        VRDTaskFileManager &store = VRDTaskFileManager::sharedManager();
        // Chunk by chunk, the files first: a record that outlives its file is listed and
        // cleared again, a file whose record went first would stay on the disk for good.
        store.removeUploadedFileItems(items, &removeFiles);
        if (SyncWait::applicationQuitting())
            return; // nobody is left to see the rows
        auto listing = std::make_shared<Listing>();
        // What is on the disk: the settings' clear removes the files and leaves their records.
        VRDTaskFileItemList gone;
        listing->items = VRDBusinessHelper::itemsOnDisk(store.userHasUploadTaskFileItems(), &gone);
        listing->groups = uploadedDictGroupByTask(listing->items);
        listing->goneByTask = uploadedDictGroupByTask(gone);
        listing->sections.reserve(listing->groups.size());
        for (auto it = listing->groups.cbegin(); it != listing->groups.cend(); ++it)
            listing->sections.append({sectionTitle(it.key()), it.value()});
        Dispatch::async_main([self, listing = std::move(listing)]() mutable {
            // Only the last of several reads in flight is shown.
            if (self && --self->m_pendingReads == 0)
                self->showListing(*listing);
            releaseElsewhere(std::move(listing));
        });
    });
}

void VRDHasUploadedController::showListing(Listing &listing)
{
    // The rows shown so far are let go of elsewhere once the list holds the new ones.
    auto shown = std::make_shared<Listing>();
    shown->items.swap(m_uploadedItems);
    shown->groups.swap(m_uploadedFileDict);
    shown->goneByTask.swap(m_goneByTask);
    m_uploadedItems.swap(listing.items);
    m_uploadedFileDict.swap(listing.groups);
    m_goneByTask.swap(listing.goneByTask);
    m_listed = true;
    m_clearButton->setEnabled(!m_uploadedItems.isEmpty());
    m_model->reload(listing.sections); // the placeholder follows the model
    listing.sections.clear();
    // Handed over, not copied: a share kept here could outlive the pool's and free the rows here.
    releaseElsewhere(std::move(shown));
}

QMap<QString, VRDTaskFileItemList> VRDHasUploadedController::uploadedDictGroupByTask(const VRDTaskFileItemList &items)
{
    QMap<QString, VRDTaskFileItemList> groups;
    for (const VRDTaskFileItemPtr &item : items)
        groups[item->taskId()].append(item);
    return groups;
}

QString VRDHasUploadedController::sectionTitle(const QString &taskId)
{
    const QString cached = VRDObject::taskDetailRead(taskId);
    if (!cached.isNull()) {
        const std::shared_ptr<TaskDetail> detail = VRDParser::parserTaskInfo(cached);
        if (detail && detail->taskInfo() && !detail->taskInfo()->title().isEmpty())
            return detail->taskInfo()->title();
    }
    return localized("未知任务");
}

void VRDHasUploadedController::clearAction()
{
    askToDelete("确定要删除所有已上传文件吗？", ClearAllTag, this);
}

void VRDHasUploadedController::deleteSectionAction(int section)
{
    askToDelete("确定要删除此任务所有已上传文件吗？", SectionTagBase + section, this);
}

void VRDHasUploadedController::clickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    if (buttonIndex != 1)
        return;
    if (alert->tag() == ClearAllTag)
        clearUploadedFiles();
    else if (alert->tag() >= SectionTagBase)
        removeUploadedFilesInSection(alert->tag() - SectionTagBase);
}

void VRDHasUploadedController::clearUploadedFiles()
{
    VRDTaskFileItemList items = m_uploadedItems;
    for (const VRDTaskFileItemList &gone : std::as_const(m_goneByTask))
        items += gone;
    removeAndReload(items);
}

void VRDHasUploadedController::removeUploadedFilesInSection(int section)
{
    if (section < 0 || section >= m_uploadedFileDict.size()) {
        reloadView();
        return;
    }
    const auto task = std::next(m_uploadedFileDict.cbegin(), section);
    removeAndReload(task.value() + m_goneByTask.value(task.key()));
}

QImage VRDHasUploadedController::imageForEmptyDataSet()
{
    return Assets::imageNamed(QStringLiteral("icon_nohistory"));
}

QString VRDHasUploadedController::titleForEmptyDataSet()
{
    return localized("未发现已上传文件");
}
