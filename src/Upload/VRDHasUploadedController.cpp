#include "VRDHasUploadedController.h"

#include "Assets.h"
#include "DateFormatterHelper.h"
#include "TaskDetail.h"
#include "TaskInfo.h"
#include "VRDCustomColor.h"
#include "VRDHasUploadedCell.h"
#include "VRDHelper.h"
#include "VRDObject.h"
#include "VRDParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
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
    m_tableView = new QListWidget(this);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_tableView, &QListWidget::itemClicked, m_tableView, &QListWidget::clearSelection);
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

    m_tableView->clear();
    int section = 0;
    for (auto it = m_uploadedFileDict.cbegin(); it != m_uploadedFileDict.cend(); ++it, ++section) {
        auto *header = new QListWidgetItem(m_tableView);
        header->setFlags(Qt::ItemIsEnabled);
        header->setSizeHint(QSize(0, 48));
        m_tableView->setItemWidget(header, headerForSection(section, it.key(), int(it->size())));
        for (const VRDTaskFileItemPtr &item : *it) {
            auto *row = new QListWidgetItem(m_tableView);
            row->setSizeHint(QSize(0, 59));
            auto *cell = new VRDHasUploadedCell;
            cell->fileNameLabel()->setText(item->fileName());
            cell->fileSizeLabel()->setText(VRDHelper::readableFileSize(item->readFileSize().value_or(0)));
            cell->uploadDateLabel()->setText(
                DateFormatterHelper::uploadedDateFormatter().stringFromDate(item->lastDate()));
            m_tableView->setItemWidget(row, cell);
        }
    }
    m_placeholder->reloadEmptyDataSet();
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

QWidget *VRDHasUploadedController::headerForSection(int section, const QString &taskId, int count)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("sectionHeader"));
    header->setStyleSheet(QStringLiteral("#sectionHeader { background: white; border: 0.5px solid %1; }")
                              .arg(VRDCustomColor::vrdTableCellSeparatorGrayColor().name()));
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(15, 0, 0, 0);
    layout->setSpacing(5);
    auto *nameLabel = new QLabel(localized("%1(%2条)").arg(sectionTitle(taskId)).arg(count), header);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    nameLabel->setStyleSheet(QStringLiteral("font-size: 14px;"));
    nameLabel->setMinimumWidth(1); // long titles give way to the button
    layout->addWidget(nameLabel, 1);
    auto *deleteButton = new QPushButton(header);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    deleteButton->setFlat(true);
    deleteButton->setFixedWidth(60);
    deleteButton->setIcon(Assets::iconNamed(QStringLiteral("iconfont-delete_black")));
    deleteButton->setProperty("tag", section);
    connect(deleteButton, &QPushButton::clicked, this, [this, section] { deleteSectionAction(section); });
    layout->addWidget(deleteButton);
    return header;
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
