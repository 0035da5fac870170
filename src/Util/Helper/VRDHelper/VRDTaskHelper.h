#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class TaskDetail;
class VRDErrorInfo;

// What a screen that finishes a task offers the helper: the result display in its progress
// HUD (blocking, dark mask) and the way back to its root screen.
class VRDTaskHelperController
{
public:
    virtual ~VRDTaskHelperController() = default;
    virtual void showTaskCompleteError(const QString &text) = 0;
    virtual void showTaskCompleteSuccess(const QString &text) = 0;
    virtual void popToRootAnimated() = 0;
};

// Questions about captured files by their names, the counts of a task's files, and the
// task-completion call of the speech and handwriting screens.
class VRDTaskHelper : public std::enable_shared_from_this<VRDTaskHelper>
{
public:
    // Whole user id plus "_": user "12" does not own "123_…".
    static bool fileBelongToCurUser(const QString &fileNameOrPath);
    static bool fileBelongToUser(const QString &fileNameOrPath, const QString &userId);
    static QStringList suffixesForTaskKind(quint64 taskKind);
    static bool isFile(const QString &fileNameOrPath, quint64 taskKind);
    static bool isFileUploaded(const QString &fileName);
    // {"completeCount", "uploadedCount", "uploadingCount"} of the current user's files.
    static QVariantMap excuteInfoOfTask(const TaskDetail &detail);
    static QVariantMap excuteInfoOfTask(quint64 taskKind, const QString &taskId,
                                        const QString &userId);

    // One helper per completion, owned by a shared_ptr while its call runs. The controller is
    // a QObject that also implements VRDTaskHelperController; a screen that has gone away
    // is simply not called.
    static std::shared_ptr<VRDTaskHelper> create() { return std::shared_ptr<VRDTaskHelper>(new VRDTaskHelper); }
    void setController(QObject *controller) { m_controller = controller; }
    QObject *controller() const { return m_controller; }
    QString taskId() const { return m_taskId; }

    void claimFinishTask(const QString &taskId, std::function<void(bool)> completeBlock);
    void getTaskComplete();
    void getTaskCompleteOver(const VRDErrorInfo &result);
    void popToRoot();

private:
    VRDTaskHelper() = default;
    VRDTaskHelperController *display() const;

    QPointer<QObject> m_controller;
    QString m_taskId;
    std::function<void(bool)> m_completeBlock;
};

// Readers of the counts dictionary.
namespace TaskExcuteInfo {
uint completeCount(const QVariantMap &info);
uint uploadedCount(const QVariantMap &info);
uint uploadingCount(const QVariantMap &info);
} // namespace TaskExcuteInfo
