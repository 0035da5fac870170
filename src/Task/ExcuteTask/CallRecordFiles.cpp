#include "CallRecordFiles.h"

#include "ForceOperation.h"
#include "HVJSONKit.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "SafeFile.h"
#include "PropertyList.h"
#include "VRDAddition.h"
#include "VRDAudioConverter.h"
#include "VRDHelper.h"
#include "VRDLog.h"
#include "VRDTaskFileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTimeZone>

namespace {

const QString kWav = QStringLiteral(".wav");
const QString kEnc = QStringLiteral(".wav.enc");
const QString kUploaded = QStringLiteral(".wav.enc.uploaded");
const QString kDuration = QStringLiteral("DURATION");

QString durationText(double seconds)
{
    return QString::asprintf("%.3f", seconds);
}

// The recording's base name: the file name up to its first ".".
QString stem(const QString &fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0);
}

// wav/<base>.wav.enc → wav/<base>.plist
QString sidePlist(const QString &encPath)
{
    return encPath.chopped(kEnc.size()) + QStringLiteral(".plist");
}

double m4aDuration(const QString &m4aFolder, const QString &fileName)
{
    return VRDAsset::durationOfFile(m4aFolder + QLatin1Char('/') + stem(fileName) + QStringLiteral(".m4a"));
}

// WAVs being packed right now: not (yet) failed packings to list.
QMutex &packingMutex()
{
    static QMutex mutex;
    return mutex;
}
QSet<QString> &packing()
{
    static QSet<QString> paths;
    return paths;
}

class PackingMark
{
public:
    explicit PackingMark(const QString &path)
        : m_path(path)
    {
        QMutexLocker lock(&packingMutex());
        packing().insert(m_path);
    }
    ~PackingMark()
    {
        QMutexLocker lock(&packingMutex());
        packing().remove(m_path);
    }

private:
    QString m_path;
};

bool isPacking(const QString &path)
{
    QMutexLocker lock(&packingMutex());
    return packing().contains(path);
}

// A package holds its WAV, a description of at least "{}" and the zeros to the block. One shorter
// was cut short (by a build that wrote it in place): not the recording. Without the WAV (its copy
// is made, which follows the packing) there is nothing to measure it against.
bool isWhole(const QString &encPath, const QString &wavPath)
{
    const QFileInfo wav(wavPath);
    if (!wav.exists())
        return true;
    const qint64 size = QFileInfo(encPath).size();
    return size % 16 == 0 && size >= wav.size() + 2;
}

// The WAV as recorded, then the description JSON.
bool writeRaw(const QString &wavPath, const QString &rawPath, const QJsonObject &description)
{
    QFile wav(wavPath);
    if (!wav.open(QIODevice::ReadOnly)) {
        VRDLogError(QStringLiteral("cannot pack %1").arg(Paths::abbreviateWithTilde(wavPath)));
        return false;
    }
    const QByteArray audio = wav.readAll();
    if (audio.size() != wav.size()) {
        VRDLogError(QStringLiteral("cannot pack %1: %2").arg(Paths::abbreviateWithTilde(wavPath), wav.errorString()));
        return false;
    }
    const QByteArray json = HVJSONKit::hv_JSONData(description);
    QString error;
    const bool ok = SafeFile::write(rawPath, [&](QIODevice &out) {
        return out.write(audio) == audio.size() && out.write(json) == json.size();
    }, &error);
    if (!ok)
        VRDLogError(QStringLiteral("cannot pack %1: %2").arg(Paths::abbreviateWithTilde(wavPath), error));
    return ok;
}

} // namespace

QString CallRecordFiles::baseName(const QString &userId, const QString &taskId, const QString &serialNo,
                                  const QDateTime &at)
{
    if (!Paths::areSafeComponents({userId, taskId, serialNo}))
        return QString();
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    const double seconds = reference.msecsTo(at) / 1000.0;
    const QString base = QString::asprintf("%s_%s_%s_%.0f", qUtf8Printable(userId), qUtf8Printable(taskId),
                                           qUtf8Printable(serialNo), seconds);
    // Its longest file: the package, once sent.
    return Paths::isSafeComponent(base + kEnc) ? base : QString();
}

CallRecordFiles::Outcome CallRecordFiles::processWavFile(const QString &wavPath, const QJsonObject &userInfoDict)
{
    const PackingMark mark(wavPath);
    const double duration = VRDAsset::durationOfFile(wavPath);
    if (duration > 0 && duration < 10) {
        QFile::remove(wavPath);
        return Outcome::TooShort;
    }
    QJsonObject description = userInfoDict;
    description.insert(kDuration, durationText(duration));

    const QFileInfo info(wavPath);
    const QString folder = info.path();
    const QString base = info.completeBaseName();
    if (PropertyList::write(folder + QLatin1Char('/') + base + QStringLiteral(".plist"), description.toVariantMap()))
        VRDLogInfo(QStringLiteral("写入plist"));
    else
        VRDLogError(QStringLiteral("cannot write the description of %1").arg(Paths::abbreviateWithTilde(wavPath)));

    const QString rawPath = folder + QStringLiteral("/.") + base + QStringLiteral(".raw");
    const QString encPath = wavPath + QStringLiteral(".enc");
    if (!writeRaw(wavPath, rawPath, description))
        return Outcome::Failed;
    VRDLogInfo(QStringLiteral("生成raw文件"));
    const int rc = VRDHelper::encryptFile(rawPath, encPath);
    QFile::remove(rawPath);
    if (rc != 0) {
        // The converter deletes the WAV once its copy is made: without a ".wav.enc" the WAV
        // would be all there is, so it is not handed over.
        VRDLogError(QStringLiteral("cannot encipher %1; the recording stays as it is")
                        .arg(Paths::abbreviateWithTilde(wavPath)));
        QFile::remove(encPath);
        return Outcome::Failed;
    }
    VRDLogInfo(QStringLiteral("加密处理完成"));

    const QString m4aFolder = VRDAddition::subPathWithName(QFileInfo(folder).path(), QStringLiteral("m4a"));
    VRDAudioConverter::sharedConverter().needConvertAudio(
        Paths::abbreviateWithTilde(wavPath),
        Paths::abbreviateWithTilde(m4aFolder + QLatin1Char('/') + base + QStringLiteral(".m4a")));
    NotificationCenter::defaultCenter().post(QStringLiteral("VRDNeedRegetMyTaskList"));
    return Outcome::Processed;
}

bool CallRecordFiles::isPacked(const QString &wavPath)
{
    const QFileInfo wav(wavPath);
    const QString upload
        = QFileInfo(wav.path()).path() + QStringLiteral("/upload/") + wav.fileName() + QStringLiteral(".enc");
    const QString package = wavPath + QStringLiteral(".enc");
    return (QFile::exists(package) && isWhole(package, wavPath))
        || QFile::exists(wavPath + QStringLiteral(".enc.uploaded")) || QFile::exists(upload);
}

std::optional<CallRecordFiles::Listing> CallRecordFiles::listRecordings(const QString &taskFolder,
                                                                        const QString &userId)
{
    if (userId.isEmpty())
        return std::nullopt;
    const QString folder = Paths::expandTilde(taskFolder);
    const QString m4aFolder = folder + QStringLiteral("/m4a");
    Listing listing;
    // The user id ends at the first "_": user "1" must not take the files of user "12".
    const QString owner = userId + QLatin1Char('_');
    const QStringList names = QDir(folder + QStringLiteral("/wav")).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (!name.startsWith(owner))
            continue;
        if (name.endsWith(kEnc)) {
            // A package cut short is not offered: its WAV is, below, to be packed again.
            const QString package = folder + QStringLiteral("/wav/") + name;
            if (!isWhole(package, package.chopped(4)))
                continue;
            VRDAsset row = VRDAsset::assetWithPath(m4aFolder + QLatin1Char('/') + stem(name) + QStringLiteral(".m4a"));
            row.setReferencePath(taskFolder + QStringLiteral("/wav/") + name);
            row.setNeeded(true);
            listing.durations.append(row.durationTime());
            listing.waitingTotal += listing.durations.constLast();
            listing.rows.append(row);
        } else if (name.endsWith(kUploaded)) {
            listing.uploadedTotal += m4aDuration(m4aFolder, name);
        } else if (name.endsWith(kWav)) {
            // Its packing failed or was cut short (it has its side list or a cut package, no whole
            // package, and is not being packed): listed, so that it is packed when queued or
            // deleted, not left behind unseen. A WAV with neither is still being recorded.
            const QString wav = folder + QStringLiteral("/wav/") + name;
            const QString plist = folder + QStringLiteral("/wav/") + stem(name) + QStringLiteral(".plist");
            const bool processed = QFile::exists(plist) || QFile::exists(wav + QStringLiteral(".enc"));
            if (isPacked(wav) || isPacking(wav) || !processed)
                continue;
            VRDAsset row = VRDAsset::assetWithPath(wav);
            row.setReferencePath(taskFolder + QStringLiteral("/wav/") + name);
            row.setNeeded(true);
            listing.durations.append(row.durationTime());
            listing.waitingTotal += listing.durations.constLast();
            listing.rows.append(row);
        }
    }
    for (const QString &name : QDir(folder + QStringLiteral("/upload")).entryList(QDir::Files, QDir::Name))
        listing.waitingTotal += m4aDuration(m4aFolder, name);
    return listing;
}

bool CallRecordFiles::queueRecording(const VRDAsset &row, const QJsonObject &userInfoDict)
{
    if (row.referencePath().endsWith(kWav)) {
        // A recording whose packing failed: packed now, then queued like any other.
        if (processWavFile(Paths::expandTilde(row.referencePath()), userInfoDict) != Outcome::Processed)
            return false;
        VRDAsset packed = row;
        packed.setReferencePath(row.referencePath() + QStringLiteral(".enc"));
        return queueRecording(packed, userInfoDict);
    }
    const QString reference = row.referencePath();
    const QString fileName = QFileInfo(reference).fileName();
    // <task folder>/wav/<name> → <task folder>/upload/<name>
    const QString taskFolder = QFileInfo(QFileInfo(reference).path()).path();
    VRDAddition::subPathWithName(Paths::expandTilde(taskFolder), QStringLiteral("upload"));
    const QString pending = taskFolder + QStringLiteral("/upload/") + fileName;
    QString error;
    if (!ForceOperation::forceMoveItemAtPath(Paths::expandTilde(reference), Paths::expandTilde(pending), &error)) {
        VRDLogError(QStringLiteral("cannot queue %1: %2").arg(fileName, error));
        return false;
    }

    QJsonObject description = userInfoDict;
    const double duration = row.durationTime();
    description.insert(kDuration, durationText(duration));
    const QString plist = sidePlist(Paths::expandTilde(reference));
    if (duration < 1) {
        const QVariantMap side = PropertyList::readDictionary(plist);
        if (side.contains(kDuration))
            description.insert(kDuration, side.value(kDuration).toString());
    }

    auto item = std::make_shared<VRDTaskFileItem>(fileName, pending, reference + QStringLiteral(".uploaded"),
                                                  description, true);
    if (!VRDTaskFileManager::sharedManager().addFileItem(item)) {
        // Not in the store, so back in the list: the worker can try again.
        VRDLogError(QStringLiteral("cannot queue %1: the store refused it").arg(fileName));
        ForceOperation::forceMoveItemAtPath(Paths::expandTilde(pending), Paths::expandTilde(reference));
        return false;
    }
    QFile::remove(plist);
    return true;
}

void CallRecordFiles::deleteRecording(const VRDAsset &row)
{
    const QFileInfo reference(Paths::expandTilde(row.referencePath()));
    const QString base = reference.path() + QLatin1Char('/') + stem(reference.fileName());
    // The WAV first: a conversion that starts after this cannot open it. One that has opened it
    // is stopped, and what it wrote goes with the copy.
    for (const QString &suffix : {kWav, kEnc, QStringLiteral(".plist")})
        QFile::remove(base + suffix);
    // The plain copy a packing cut short left behind.
    QFile::remove(reference.path() + QStringLiteral("/.") + stem(reference.fileName()) + QStringLiteral(".raw"));
    VRDAudioConverter::sharedConverter().cancelConversion(base + kWav);
    QFile::remove(row.path());
}
