#include "VRDHasUploadedController.h"

#include "Assets.h"
#include "TaskDetail.h"
#include "TaskInfo.h"
#include "VRDHasUploadedCell.h"
#include "VRDHasUploadedModel.h"
#include "VRDObject.h"
#include "VRDParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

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
    alert->show();
}

} // namespace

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
    m_uploadedItems = VRDTaskFileManager::sharedManager().userHasUploadTaskFileItems();
    m_clearButton->setEnabled(!m_uploadedItems.isEmpty());
    m_uploadedFileDict = uploadedDictGroupByTask(m_uploadedItems);

    QList<VRDHasUploadedModel::Section> sections;
    sections.reserve(m_uploadedFileDict.size());
    for (auto it = m_uploadedFileDict.cbegin(); it != m_uploadedFileDict.cend(); ++it)
        sections.append({sectionTitle(it.key()), it.value()});
    m_model->reload(sections); // the placeholder follows the model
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

void VRDHasUploadedController::removeItems(const VRDTaskFileItemList &items)
{
    VRDTaskFileManager &store = VRDTaskFileManager::sharedManager();
    for (const VRDTaskFileItemPtr &item : items) {
        QFile::remove(item->fullPath()); // a file already gone still loses its record
        store.removeFileItem(item);
    }
}

void VRDHasUploadedController::clearUploadedFiles()
{
    removeItems(m_uploadedItems);
    reloadView();
}

void VRDHasUploadedController::removeUploadedFilesInSection(int section)
{
    if (section >= 0 && section < m_uploadedFileDict.size())
        removeItems(std::next(m_uploadedFileDict.cbegin(), section).value());
    reloadView();
}

QImage VRDHasUploadedController::imageForEmptyDataSet()
{
    return Assets::imageNamed(QStringLiteral("icon_nohistory"));
}

QString VRDHasUploadedController::titleForEmptyDataSet()
{
    return localized("未发现已上传文件");
}
