#include "VRDBusinessHelper.h"

#include "NotificationCenter.h"
#include "OpenFolder.h"
#include "Paths.h"
#include "Person.h"
#include "PushKit.h"
#include "SyncWait.h"
#include "VRDCloudManager.h"
#include "VRDHelper.h"
#include "VRDLog.h"
#include "VRDLogFileManager.h"
#include "VRDTaskHelper.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <mutex>
#include <utility>

namespace {
const QString kLogContainer = QStringLiteral("crowd-log");
}

void VRDBusinessHelper::registerAPNsForUser(const Person &person)
{
    QSet<QString> tags;
    if (!person.location().isEmpty())
        tags.insert(person.location());
    if (!person.phone().isEmpty())
        tags.insert(person.phone());
    tags.insert(VRDHelper::buildVersion());
    PushKit::shared().setTags(tags, person.personId());
}

QString VRDBusinessHelper::logRootFilePath()
{
    const QString path = Paths::caches() + QStringLiteral("/Logs");
    QDir().mkpath(path);
    return path;
}

void VRDBusinessHelper::removeOldLogDir()
{
    static std::once_flag once;
    std::call_once(once, [] { QDir(documentPath() + QStringLiteral("/Log")).removeRecursively(); });
}

void VRDBusinessHelper::uploadLog()
{
    removeOldLogDir();
    if (!VRDHelper::isReachableViaWiFi())
        return;
    const QString folder = logRootFilePath();
    if (!QFileInfo::exists(folder))
        return;
    // The file names carry the UTC date; today's file is the live one and stays.
    const QString today = QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyyMMdd"));
    // Only the logger's own files: a link or any other file placed here is not sent.
    QStringList logFiles;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::NoSymLinks)) {
        if (!VRDLogFileManager::logFileDate(name).isEmpty())
            logFiles << name;
    }
    if (logFiles.isEmpty())
        return;
    // One facade for the pass: the storage credential (and with it the configuration) is asked
    // for once, and a failed fetch ends the pass instead of being repeated for every file.
    VRDCloudManager manager;
    if (!manager.storageClient()) {
        VRDLogInfo(QStringLiteral("log upload skipped: no storage credential"));
        return;
    }
    for (const QString &name : std::as_const(logFiles)) {
        const bool deleteAfterUpload = VRDLogFileManager::logFileDate(name) < today;
        const auto container = manager.blobContrainer(kLogContainer);
        if (!container)
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            VRDLogError(QStringLiteral("log file %1 unreadable: %2").arg(name, file.errorString()));
            continue;
        }
        auto blob = std::make_shared<WABlob>(name);
        blob->setContentData(file.readAll());
        file.close();
        if (manager.addBlob(blob, container) && deleteAfterUpload)
            QFile::remove(path);
    }
}

bool VRDBusinessHelper::isFileUploaded(const QString &path)
{
    return VRDTaskHelper::isFileUploaded(path);
}

namespace {

// Deeper than any task folder; each level holds one open folder.
constexpr int kMaxDepth = 64;
// Removals between two syncs of their folder: the file system's journal never holds more than
// these for the next writer's sync (a take being queued) to wait on.
constexpr int kRemovalsPerSync = 256;

// Walks the open folder and those below it, each reached through its parent and never through
// a link, calling `found` with the folder, the entry's name and its path for every entry that is
// not a folder and whose name ends in ".uploaded". Each entry is met once, so the walk is linear
// in the entries. Ends early, true, once `stop` says so.
using Found = std::function<void(const OpenFolder &, const QString &, const QString &)>;

bool walkUploaded(const OpenFolder &folder, const QString &path, int depth, const std::function<bool()> &stop,
                  const Found &found)
{
    QList<OpenFolder::Entry> entries;
    if (!folder.entries(&entries))
        return false;
    for (const OpenFolder::Entry &entry : std::as_const(entries)) {
        if (stop())
            return true;
        const QString entryPath = path + QLatin1Char('/') + entry.name;
        if (entry.kind != OpenFolder::Kind::Folder) {
            if (VRDBusinessHelper::isFileUploaded(entryPath))
                found(folder, entry.name, entryPath);
            continue;
        }
        if (depth >= kMaxDepth)
            continue;
        const OpenFolder sub(folder, entry.name);
        if (sub.isOpen() && walkUploaded(sub, entryPath, depth + 1, stop, found))
            return true;
    }
    return false;
}

bool walkUploaded(const QString &folder, const std::function<bool()> &stop, const Found &found)
{
    const OpenFolder top(folder);
    return top.isOpen() && walkUploaded(top, folder, 0, stop, found);
}

bool quitting()
{
    return SyncWait::applicationQuitting();
}

} // namespace

void VRDBusinessHelper::findUploadedFileInPath(const QString &folder, QStringList &result)
{
    // A walk meets each file once: only what the list held before may be met again.
    const QSet<QString> before(result.cbegin(), result.cend());
    walkUploaded(folder, [] { return false; }, [&](const OpenFolder &, const QString &, const QString &path) {
        if (!before.contains(path))
            result.append(path);
    });
}

void VRDBusinessHelper::findUpladedFiles(QStringList &result)
{
    findUploadedFileInPath(documentPath(), result);
}

bool VRDBusinessHelper::deleteUploadedFiles(const QString &folder, const std::function<bool()> &stop)
{
    int removed = 0;
    const bool stopped = walkUploaded(
        folder, [&] { return quitting() || (stop && stop()); },
        [&](const OpenFolder &dir, const QString &name, const QString &) {
            if (!dir.removeFile(name))
                return;
            // A sync of the folder commits the file system's journal with the removals so far,
            // here rather than in the next sync of whoever writes meanwhile.
            if (++removed % kRemovalsPerSync == 0)
                dir.sync();
        });
    if (removed > 0)
        // Once for the whole clean-up, after it, so the task list reloads what is left.
        NotificationCenter::defaultCenter().post(QStringLiteral("VRDNeedRegetMyTaskList"));
    return !stopped;
}

bool VRDBusinessHelper::clearUploadedFiles(const std::function<bool()> &stop)
{
    const QString documents = documentPath();
    return documents.isEmpty() || deleteUploadedFiles(documents, stop);
}

QString VRDBusinessHelper::documentPath()
{
    return Paths::documents();
}
