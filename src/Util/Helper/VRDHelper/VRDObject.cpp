/*
 * Stores a task's side files and a few small records under the Documents folder, keeping paths in
 * "~/Documents/…" form until the disk call expands them. JSON and plain text go through SafeFile
 * and property lists through PropertyList, and each write failure is logged with the tilde path.
 * Per-user files are named "<userId>_<suffix>" inside the task folder and built by userFileInTask,
 * which returns a null string when the task id, the user id or the combined name is refused;
 * callers test for that null before touching the disk. The completion dates of all tasks share one
 * property list keyed by task id.
 */
#include "VRDObject.h"

#include "HVJSONKit.h"
#include "Paths.h"
#include "PropertyList.h"
#include "SafeFile.h"
#include "VRDLog.h"
#include "VRDUserManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kDocuments = QStringLiteral("~/Documents");

QString documentsFile(const QString &name)
{
    Paths::documents(); // made on first use
    return kDocuments + QLatin1Char('/') + name;
}

bool writeAtomically(const QString &tildePath, const QByteArray &bytes)
{
    QString error;
    // Logs the tilde form of the path, not the expanded one.
    const bool ok = SafeFile::write(Paths::expandTilde(tildePath), bytes, &error);
    if (!ok)
        VRDLogError(QStringLiteral("write %1 failed: %2").arg(tildePath, error));
    return ok;
}

QByteArray readAll(const QString &tildePath, bool *ok)
{
    QFile file(Paths::expandTilde(tildePath));
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

std::optional<QVariantMap> readPlist(const QString &tildePath)
{
    // nullopt tells an unreadable file apart from an empty dictionary.
    bool ok = false;
    const QVariantMap map = PropertyList::readDictionary(Paths::expandTilde(tildePath), &ok);
    if (!ok)
        return std::nullopt;
    return map;
}

bool writePlist(const QString &tildePath, const QVariant &root)
{
    const bool ok = PropertyList::write(Paths::expandTilde(tildePath), root);
    if (!ok)
        VRDLogError(QStringLiteral("write %1 failed").arg(tildePath));
    return ok;
}

// "<folder>/<userId>_<suffix>"; null for no user or a name that cannot be a file.
QString userFileInTask(const QString &taskId, const QString &userId, const QString &suffix)
{
    // Example: task "A1", user "42" and suffix "EnvInfo.txt" give "~/Documents/A1/42_EnvInfo.txt".
    // The combined name is checked as well, because the suffix joins the user id in one path
    // component.
    const QString folder = VRDObject::taskFolder(taskId);
    const QString name = userId + QLatin1Char('_') + suffix;
    if (folder.isNull() || !Paths::isSafeComponent(userId) || !Paths::isSafeComponent(name))
        return QString();
    return folder + QLatin1Char('/') + name;
}

// The same for the current user; null when nobody is logged in.
QString userFileInTask(const QString &taskId, const QString &suffix)
{
    return userFileInTask(taskId, VRDObject::currentUserId(), suffix);
}

} // namespace

QString VRDObject::currentUserId()
{
    const auto user = VRDUserManager::sharedManager().currentUser();
    // Returns a null string, not just an empty one, when no account is current.
    return user ? user->userId : QString();
}

QString VRDObject::taskFolder(const QString &taskId)
{
    if (!Paths::isSafeComponent(taskId)) {
        // The refusal is logged here, so callers only need to test for the null result.
        VRDLogError(QStringLiteral("refused task id \"%1\" as a folder name").arg(taskId));
        return QString();
    }
    return documentsFile(taskId);
}

bool VRDObject::createPathIfNotExists(const QString &folder)
{
    const QString path = Paths::expandTilde(folder);
    // Anything already at the path counts, a plain file included; mkpath also creates missing
    // parent folders.
    if (QFileInfo::exists(path))
        return true;
    return QDir().mkpath(path);
}

QString VRDObject::fullFileName(const QString &fileName)
{
    // With nobody logged in, the result is "_" followed by the name.
    return QStringLiteral("%1_%2").arg(currentUserId(), fileName);
}

bool VRDObject::userInfoSave(const QJsonObject &answers, const QString &taskId)
{
    const QString path = userFileInTask(taskId, QStringLiteral("EnvInfo.txt"));
    if (path.isNull())
        return false;
    // The result of creating the folder is not checked; a missing folder shows up as a failed
    // write.
    createPathIfNotExists(taskFolder(taskId));
    return writeAtomically(path, HVJSONKit::hv_JSONData(answers));
}

QJsonValue VRDObject::userEnvInfoRead(const QString &taskId)
{
    const QString path = userFileInTask(taskId, QStringLiteral("EnvInfo.txt"));
    bool ok = false;
    const QByteArray bytes = path.isNull() ? QByteArray() : readAll(path, &ok);
    // Returns Undefined when the id is refused, nobody is logged in, or the file cannot be opened.
    return ok ? HVJSONKit::hv_objectFromJSONData(bytes) : QJsonValue(QJsonValue::Undefined);
}

bool VRDObject::taskDetailSave(const QString &replyText, const QString &taskId)
{
    const QString folder = taskFolder(taskId);
    if (folder.isNull())
        return false;
    createPathIfNotExists(folder);
    // One hidden file per task, written as UTF-8 bytes.
    return writeAtomically(folder + QStringLiteral("/.taskDetail"), replyText.toUtf8());
}

QString VRDObject::taskDetailRead(const QString &taskId)
{
    const QString folder = taskFolder(taskId);
    bool ok = false;
    const QByteArray bytes
        = folder.isNull() ? QByteArray() : readAll(folder + QStringLiteral("/.taskDetail"), &ok);
    // Returns null when the id is refused or the file cannot be opened.
    return ok ? QString::fromUtf8(bytes) : QString();
}

bool VRDObject::recordSave(const QVariantMap &progress, const QString &taskId)
{
    const QString path = userFileInTask(taskId, QStringLiteral("RecordInfo.txt"));
    // False when there is no current user or the task id is refused; the plist writer reports any
    // other failure.
    return !path.isNull() && writePlist(path, progress);
}

std::optional<QVariantMap> VRDObject::recordRead(const QString &taskId)
{
    const QString path = userFileInTask(taskId, QStringLiteral("RecordInfo.txt"));
    // nullopt both for a refused path and for a file that cannot be read.
    return path.isNull() ? std::nullopt : readPlist(path);
}

QString VRDObject::recordPath(const QString &taskId, const QString &userId)
{
    // Takes the user explicitly, so it serves any account, and returns the absolute path.
    const QString path = userFileInTask(taskId, userId, QStringLiteral("RecordInfo.txt"));
    return path.isNull() ? QString() : Paths::expandTilde(path);
}

static const QString kTaskComplete = QStringLiteral("TaskComplete.plist");

QDateTime VRDObject::taskLastUploadDate(const QString &taskId)
{
    const QString userId = currentUserId();
    if (userId.isEmpty())
        return QDateTime();
    // The file maps each task id to a list of {"userId", "completeDate"} maps; a missing or
    // unreadable file reads as empty, and the first entry for the current user is returned.
    const QVariantMap all = readPlist(documentsFile(kTaskComplete)).value_or(QVariantMap());
    for (const QVariant &entry : all.value(taskId).toList()) {
        const QVariantMap e = entry.toMap();
        if (e.value(QStringLiteral("userId")).toString() == userId)
            return e.value(QStringLiteral("completeDate")).toDateTime();
    }
    return QDateTime();
}

bool VRDObject::saveTaskLastUploadDate(const QDateTime &date, const QString &taskId)
{
    const QString userId = currentUserId();
    if (userId.isEmpty())
        return false;
    // Starts from an empty map when the file cannot be read, appends the new entry to the task's
    // list, and rewrites the whole file.
    QVariantMap all = readPlist(documentsFile(kTaskComplete)).value_or(QVariantMap());
    QVariantList list = all.value(taskId).toList();
    list.append(QVariantMap{{QStringLiteral("userId"), userId},
                            {QStringLiteral("completeDate"), date}});
    all.insert(taskId, list);
    // Whole or not at all, as every file here: a cut one would lose every task's dates.
    return writePlist(documentsFile(kTaskComplete), all);
}

static const QString kNeedUpload = QStringLiteral("NeedUpload");

bool VRDObject::needUploadSave(const QVariantMap &record, const QString &name)
{
    const QString entry = name + QStringLiteral(".plist");
    // Both the bare name and "<name>.plist" must be safe path components.
    if (!Paths::areSafeComponents({name, entry})) {
        VRDLogError(QStringLiteral("refused upload record name \"%1\"").arg(name));
        return false;
    }
    // Records sit in "~/Documents/NeedUpload/<name>.plist" and are shared by all users.
    const QString folder = documentsFile(kNeedUpload);
    createPathIfNotExists(folder);
    return writePlist(folder + QLatin1Char('/') + entry, record);
}

std::optional<QVariantMap> VRDObject::needUploadRead(const QString &entryName)
{
    if (!Paths::isSafeComponent(entryName))
        return std::nullopt;
    const QString path = documentsFile(kNeedUpload) + QLatin1Char('/') + entryName;
    // A property list is tried first; only then is the file read as JSON, and JSON that is not an
    // object gives nullopt.
    if (auto map = readPlist(path))
        return map;
    bool ok = false;
    const QJsonValue json = HVJSONKit::hv_objectFromJSONData(readAll(path, &ok));
    if (!ok || !json.isObject())
        return std::nullopt;
    return json.toObject().toVariantMap();
}

// Both records live directly in Documents and are tied to neither a user nor a task.
static const QString kRecordTry = QStringLiteral("recordTry.txt");
static const QString kUserSeriesNumber = QStringLiteral("userSeriesNumber.txt");

bool VRDObject::recordTrySave(const QVariantMap &record)
{
    return writePlist(documentsFile(kRecordTry), record);
}

std::optional<QVariantMap> VRDObject::recordTryRead()
{
    return readPlist(documentsFile(kRecordTry));
}

void VRDObject::recordTryClear()
{
    // Rewrites what is there: the record itself is kept.
    if (const auto record = recordTryRead())
        recordTrySave(*record);
}

bool VRDObject::userSeriesNumberSave(const QVariantMap &record)
{
    return writePlist(documentsFile(kUserSeriesNumber), record);
}

std::optional<QVariantMap> VRDObject::userSeriesNumberRead()
{
    return readPlist(documentsFile(kUserSeriesNumber));
}

void VRDObject::userSeriesNumberClear()
{
    if (const auto record = userSeriesNumberRead())
        userSeriesNumberSave(*record);
}
