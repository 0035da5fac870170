/*
 * Answers questions about captured files from their names alone, counts one user's files for a
 * task, and drives the task-completion request of a finishing screen. A file belongs to a user
 * when its last path component starts with the user id and "_"; its task kind is read from its
 * suffix, and ".uploaded" is appended once the file is sent. Completion runs the request through
 * Dispatch::detached, passes the result on through Dispatch::async_main, shows it through the
 * controller, and calls the stored callback; on success it then returns to the root screen after a
 * delay. Each step captures shared_from_this, so the helper lives until its last step ends.
 */
#include "VRDTaskHelper.h"

#include "Dispatch.h"
#include "Paths.h"
#include "TaskDetail.h"
#include "VRDErrorInfo.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDObject.h"

#include <QDirIterator>

#include <thread>

static const QString kUploaded = QStringLiteral(".uploaded");

bool VRDTaskHelper::fileBelongToUser(const QString &fileNameOrPath, const QString &userId)
{
    if (userId.isEmpty())
        return false;
    // section(-1) keeps only the last component, so "A1/upload/42_x.wav" is judged by "42_x.wav";
    // an empty id owns nothing.
    return fileNameOrPath.section(QLatin1Char('/'), -1).startsWith(userId + QLatin1Char('_'));
}

bool VRDTaskHelper::fileBelongToCurUser(const QString &fileNameOrPath)
{
    return fileBelongToUser(fileNameOrPath, VRDObject::currentUserId());
}

QStringList VRDTaskHelper::suffixesForTaskKind(quint64 taskKind)
{
    // Unknown kinds give no suffixes, so isFile is false for every name.
    switch (taskKind) {
    case 1:
        return {QStringLiteral(".wav"), QStringLiteral(".wav.uploaded")};
    case 2:
        return {QStringLiteral(".wav.enc"), QStringLiteral(".wav.enc.uploaded")};
    case 3:
        return {QStringLiteral(".jpg"), QStringLiteral(".jpg.uploaded"), QStringLiteral(".mov"),
                QStringLiteral(".mov.uploaded")};
    case 4:
        return {QStringLiteral(".hnd.enc"), QStringLiteral(".hnd.enc.uploaded")};
    default:
        return {};
    }
}

bool VRDTaskHelper::isFile(const QString &fileNameOrPath, quint64 taskKind)
{
    const QStringList suffixes = suffixesForTaskKind(taskKind);
    // A plain suffix test: ".wav.enc" does not end in ".wav", so kind 1 and kind 2 files stay
    // apart.
    return std::any_of(suffixes.cbegin(), suffixes.cend(),
                       [&](const QString &s) { return fileNameOrPath.endsWith(s); });
}

bool VRDTaskHelper::isFileUploaded(const QString &fileName)
{
    return fileName.endsWith(kUploaded);
}

QVariantMap VRDTaskHelper::excuteInfoOfTask(const TaskDetail &detail)
{
    const auto info = detail.taskInfo();
    if (!info)
        return excuteInfoOfTask(VRDTaskKindNone, QString(), QString());
    return excuteInfoOfTask(info->taskKind(), info->tid(), VRDObject::currentUserId());
}

QVariantMap VRDTaskHelper::excuteInfoOfTask(quint64 taskKind, const QString &taskId,
                                            const QString &userId)
{
    uint complete = 0, uploaded = 0, uploading = 0;
    // There is no folder for kind 0 or an empty user, so all three counts stay 0.
    const QString folder = taskKind == 0 || userId.isEmpty() ? QString()
                                                             : VRDObject::taskFolder(taskId);
    if (!folder.isNull()) {
        const QString root = Paths::expandTilde(folder);
        // Walks subfolders and hidden files too; names are then taken relative to the task folder.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Drops the root and its slash: root "/d/A1" and "/d/A1/upload/42_x.wav" give
            // "upload/42_x.wav".
            const QString relative = it.next().mid(root.size() + 1);
            if (!isFile(relative, taskKind) || !fileBelongToUser(relative, userId))
                continue;
            ++complete;
            // uploaded only grows after complete has, so complete - uploaded below never wraps.
            if (isFileUploaded(relative))
                ++uploaded;
            // A call recording counts as on its way only once queued from the "upload" folder.
            else if (taskKind == 2 && relative.contains(QLatin1String("upload")))
                ++uploading;
        }
        // Example for kind 1: files 42_a.wav, 42_b.wav.uploaded and 7_c.wav for user 42 give
        // complete 2, uploaded 1, uploading 1.
        if (taskKind != 2)
            uploading = complete - uploaded;
    }
    return {{QStringLiteral("completeCount"), complete},
            {QStringLiteral("uploadedCount"), uploaded},
            {QStringLiteral("uploadingCount"), uploading}};
}

VRDTaskHelperController *VRDTaskHelper::display() const
{
    // Null when the screen has gone, which QPointer notices, or when it does not implement
    // VRDTaskHelperController.
    return dynamic_cast<VRDTaskHelperController *>(m_controller.data());
}

void VRDTaskHelper::claimFinishTask(const QString &taskId, std::function<void(bool)> completeBlock)
{
    m_taskId = taskId;
    m_completeBlock = std::move(completeBlock);
    // The state is set before dispatching because the next step reads it; shared_from_this needs
    // the helper to be owned by a shared_ptr, which create() provides.
    Dispatch::detached([self = shared_from_this()] { self->getTaskComplete(); });
}

void VRDTaskHelper::getTaskComplete()
{
    // Runs the request synchronously, then hands the result on through Dispatch::async_main.
    const VRDErrorInfo result = VRDInterface().taskComplete(m_taskId);
    Dispatch::async_main([self = shared_from_this(), result] { self->getTaskCompleteOver(result); });
}

void VRDTaskHelper::getTaskCompleteOver(const VRDErrorInfo &result)
{
    // On failure: log, show the error, report false, and stay on the screen.
    if (result.hasError()) {
        VRDLogError(QStringLiteral("task %1 completion failed: %2")
                        .arg(m_taskId, result.errorDescription()));
        if (VRDTaskHelperController *c = display())
            c->showTaskCompleteError(result.errorDescription());
        if (m_completeBlock)
            m_completeBlock(false);
        return;
    }
    if (VRDTaskHelperController *c = display())
        c->showTaskCompleteSuccess(QStringLiteral("任务完成！"));
    if (m_completeBlock)
        m_completeBlock(true);
    // Success reports true first and pops to the root after a delay; the captured pointer keeps
    // the helper alive until then.
    Dispatch::after_main(1000, [self = shared_from_this()] { self->popToRoot(); });
}

void VRDTaskHelper::popToRoot()
{
    // Does nothing when the screen is gone.
    if (VRDTaskHelperController *c = display())
        c->popToRootAnimated();
}

namespace TaskExcuteInfo {

uint completeCount(const QVariantMap &info)
{
    // A missing key reads as 0.
    return info.value(QStringLiteral("completeCount")).toUInt();
}

uint uploadedCount(const QVariantMap &info)
{
    return info.value(QStringLiteral("uploadedCount")).toUInt();
}

uint uploadingCount(const QVariantMap &info)
{
    return info.value(QStringLiteral("uploadingCount")).toUInt();
}

} // namespace TaskExcuteInfo
