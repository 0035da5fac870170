#include "VRDBusinessHelper.h"

#include "NotificationCenter.h"
#include "Paths.h"
#include "Person.h"
#include "PushKit.h"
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

void VRDBusinessHelper::findUploadedFileInPath(const QString &folder, QStringList &result)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isFileUploaded(path) && !result.contains(path))
            result.append(path);
    }
}

void VRDBusinessHelper::findUpladedFiles(QStringList &result)
{
    findUploadedFileInPath(documentPath(), result);
}

void VRDBusinessHelper::deleteUploadedFiles(const QString &folder)
{
    QStringList files;
    findUploadedFileInPath(folder, files);
    if (files.isEmpty())
        return;
    for (const QString &path : std::as_const(files))
        QFile::remove(path);
    // Once for the whole clean-up, after it, so the task list reloads what is left.
    NotificationCenter::defaultCenter().post(QStringLiteral("VRDNeedRegetMyTaskList"));
}

void VRDBusinessHelper::clearUploadedFiles()
{
    const QString documents = documentPath();
    if (!documents.isEmpty())
        deleteUploadedFiles(documents);
}

QString VRDBusinessHelper::documentPath()
{
    return Paths::documents();
}
