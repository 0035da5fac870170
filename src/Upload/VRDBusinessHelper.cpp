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

#include <cerrno>
#include <mutex>
#include <utility>

#include <sys/stat.h>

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
// Faults of one walk logged one by one; the rest are counted.
constexpr int kFaultsLogged = 10;

// A walk calls `found` with the folder, the entry's name and its path for every entry that is
// not a folder and whose name ends in ".uploaded"; each entry is met once, so the walk is linear
// in the entries. Every folder that could not be opened or read is a fault, and the walk goes on
// with the rest; stop() ends it early.
using Found = std::function<void(const OpenFolder &, const QString &, const QString &)>;

struct Walk
{
    std::function<bool()> stop;
    Found found;
    QStringList faults;
};

// The open folder and those below it, each reached through its parent and never through a
// link. True when it ended early because `stop` said so.
bool walkUploaded(const OpenFolder &folder, const QString &path, int depth, Walk &walk)
{
    QList<OpenFolder::Entry> entries;
    if (!folder.entries(&entries)) {
        walk.faults << QStringLiteral("cannot read %1: %2").arg(Paths::abbreviateWithTilde(path), qt_error_string(errno));
        return false;
    }
    for (const OpenFolder::Entry &entry : std::as_const(entries)) {
        if (walk.stop())
            return true;
        const QString entryPath = path + QLatin1Char('/') + entry.name;
        if (entry.kind != OpenFolder::Kind::Folder) {
            if (VRDBusinessHelper::isFileUploaded(entryPath))
                walk.found(folder, entry.name, entryPath);
            continue;
        }
        if (depth >= kMaxDepth)
            continue;
        const OpenFolder sub(folder, entry.name);
        if (!sub.isOpen()) {
            // Gone meanwhile is no fault: nothing of it is left to walk.
            if (sub.error() != ENOENT)
                walk.faults << QStringLiteral("cannot open %1: %2")
                                   .arg(Paths::abbreviateWithTilde(entryPath), qt_error_string(sub.error()));
            continue;
        }
        if (walkUploaded(sub, entryPath, depth + 1, walk))
            return true;
    }
    return false;
}

// One rule for every walk from the top, as the start's sweep: Documents itself is reached
// through its link when the worker moved it, and nothing below it through a link.
enum class Walked { Whole, Stopped, Partly };

Walked walkUploaded(const QString &folder, Walk &walk)
{
    const OpenFolder::Link link = QDir::cleanPath(folder) == QDir::cleanPath(Paths::documents())
                                      ? OpenFolder::Link::Followed
                                      : OpenFolder::Link::NotFollowed;
    const OpenFolder top(folder, link);
    if (!top.isOpen())
        walk.faults << QStringLiteral("cannot open %1: %2")
                           .arg(Paths::abbreviateWithTilde(folder), qt_error_string(top.error()));
    else if (walkUploaded(top, folder, 0, walk))
        return Walked::Stopped;
    return walk.faults.isEmpty() ? Walked::Whole : Walked::Partly;
}

void logFaults(const QString &what, const QStringList &faults)
{
    for (const QString &fault : faults.mid(0, kFaultsLogged))
        VRDLogError(QStringLiteral("%1: %2").arg(what, fault));
    if (faults.size() > kFaultsLogged)
        VRDLogError(QStringLiteral("%1: %2 more faults").arg(what).arg(faults.size() - kFaultsLogged));
}

bool quitting()
{
    return SyncWait::applicationQuitting();
}

} // namespace

bool VRDBusinessHelper::findUploadedFileInPath(const QString &folder, QStringList &result)
{
    // A walk meets each file once: only what the list held before may be met again.
    const QSet<QString> before(result.cbegin(), result.cend());
    Walk walk;
    walk.stop = [] { return false; };
    walk.found = [&](const OpenFolder &, const QString &, const QString &path) {
        if (!before.contains(path))
            result.append(path);
    };
    const bool whole = walkUploaded(folder, walk) == Walked::Whole;
    logFaults(QStringLiteral("uploaded files not all found"), walk.faults);
    return whole;
}

bool VRDBusinessHelper::findUpladedFiles(QStringList &result)
{
    return findUploadedFileInPath(documentPath(), result);
}

bool VRDBusinessHelper::deleteUploadedFiles(const QString &folder, const std::function<bool()> &stop)
{
    int removed = 0;
    Walk walk;
    walk.stop = [&] { return quitting() || (stop && stop()); };
    walk.found = [&](const OpenFolder &dir, const QString &name, const QString &path) {
        if (!dir.removeFile(name)) {
            walk.faults << QStringLiteral("cannot remove %1: %2").arg(Paths::abbreviateWithTilde(path), qt_error_string(errno));
            return;
        }
        // A sync of the folder commits the file system's journal with the removals so far,
        // here rather than in the next sync of whoever writes meanwhile.
        if (++removed % kRemovalsPerSync == 0)
            dir.sync();
    };
    const Walked walked = walkUploaded(folder, walk);
    if (removed > 0)
        // Once for the whole clean-up, after it, so the task list reloads what is left.
        NotificationCenter::defaultCenter().post(QStringLiteral("VRDNeedRegetMyTaskList"));
    logFaults(QStringLiteral("uploaded files not all removed"), walk.faults);
    return walked == Walked::Whole;
}

bool VRDBusinessHelper::clearUploadedFiles(const std::function<bool()> &stop)
{
    return deleteUploadedFiles(documentPath(), stop);
}

VRDTaskFileItemList VRDBusinessHelper::itemsOnDisk(const VRDTaskFileItemList &items, VRDTaskFileItemList *gone)
{
    VRDTaskFileItemList there;
    there.reserve(items.size());
    for (const VRDTaskFileItemPtr &item : items) {
        // The entry itself: a link stands where the clear would remove it, as the file would.
        struct stat st;
        const bool present = ::lstat(QFile::encodeName(item->fullPath()).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
        if (present)
            there.append(item);
        else if (gone)
            gone->append(item);
    }
    return there;
}

QString VRDBusinessHelper::documentPath()
{
    return Paths::documents();
}
