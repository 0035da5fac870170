#include "CallRecordFiles.h"

#include "Dispatch.h"
#include "HVJSONKit.h"
#include "NotificationCenter.h"
#include "OpenFolder.h"
#include "Paths.h"
#include "PropertyList.h"
#include "SafeFile.h"
#include "SyncWait.h"
#include "VRDAddition.h"
#include "VRDAudioConverter.h"
#include "VRDHelper.h"
#include "VRDLog.h"
#include "VRDTaskFileManager.h"
#include "WavFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTimeZone>
#include <QtEndian>

#include <cerrno>
#include <cstdio>

namespace {

const QString kWav = QStringLiteral(".wav");
const QString kEnc = QStringLiteral(".wav.enc");
const QString kUploaded = QStringLiteral(".wav.enc.uploaded");
const QString kDuration = QStringLiteral("DURATION");
// Form answers are a few texts; a file past this is not ours to parse.
constexpr qint64 kMaxAnswersBytes = 1 << 20;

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

// WAVs this process records or packs right now, by file name (the base name is the recording's
// own): not recordings cut short. A count, as a packing marks what its recording handed on.
QMutex &underWayMutex()
{
    static QMutex mutex;
    return mutex;
}
QHash<QString, int> &underWay()
{
    static QHash<QString, int> names;
    return names;
}

CallRecordFiles::UnderWay mark(const QString &name)
{
    return CallRecordFiles::UnderWay(new QString(name), [](void *marked) {
        std::unique_ptr<QString> name(static_cast<QString *>(marked));
        QMutexLocker lock(&underWayMutex());
        if (--underWay()[*name] <= 0)
            underWay().remove(*name);
    });
}

// Null when it is under way already.
CallRecordFiles::UnderWay markIfFree(const QString &wavPath)
{
    const QString name = QFileInfo(wavPath).fileName();
    QMutexLocker lock(&underWayMutex());
    if (underWay().contains(name))
        return nullptr;
    underWay().insert(name, 1);
    return mark(name);
}

bool isUnderWay(const QString &wavPath)
{
    QMutexLocker lock(&underWayMutex());
    return underWay().contains(QFileInfo(wavPath).fileName());
}

// The header the recorder began with says there is no audio until its end writes the sizes: a
// recording the end of the process cut keeps it. Sets the RIFF and data sizes from the length.
bool setHeaderFromLength(const QString &wavPath, QString *error)
{
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = file.errorString();
        return false;
    }
    qint64 dataAt = -1;
    quint16 blockAlign = 2;
    WavFile::walkChunks(file, [&](const WavChunk &chunk) {
        if (chunk.id == "fmt " && chunk.size >= 16 && file.seek(chunk.offset + 8 + 12)) {
            const QByteArray align = file.read(2);
            if (align.size() == 2 && qFromLittleEndian<quint16>(align.constData()) > 0)
                blockAlign = qFromLittleEndian<quint16>(align.constData());
        } else if (chunk.id == "data") {
            dataAt = chunk.offset;
            return false;
        }
        return true;
    });
    if (dataAt < 0) {
        *error = QStringLiteral("no WAV data");
        return false;
    }
    const qint64 length = file.size();
    const qint64 audio = (length - dataAt - 8) / blockAlign * blockAlign;
    if (length - 8 > 0xFFFFFFFFLL) {
        *error = QStringLiteral("longer than a WAV can say");
        return false;
    }
    uchar riffSize[4], dataSize[4];
    qToLittleEndian<quint32>(quint32(length - 8), riffSize);
    qToLittleEndian<quint32>(quint32(audio), dataSize);
    const auto sayAt = [&file](qint64 at, const uchar *size) {
        if (!file.seek(at))
            return false;
        if (file.read(4) == QByteArray(reinterpret_cast<const char *>(size), 4))
            return true;
        return file.seek(at) && file.write(reinterpret_cast<const char *>(size), 4) == 4;
    };
    if (!sayAt(4, riffSize) || !sayAt(dataAt + 4, dataSize) || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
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

// The record's description: the form answers, "DURATION" the AAC copy's; below a second (no
// copy yet) the side list's, when it has one.
QJsonObject queuedDescription(const QJsonObject &answers, double duration, const QString &plist)
{
    QJsonObject description = answers;
    description.insert(kDuration, durationText(duration));
    if (duration < 1) {
        const QVariantMap side = PropertyList::readDictionary(plist);
        if (side.contains(kDuration))
            description.insert(kDuration, side.value(kDuration).toString());
    }
    return description;
}

// Moves the package from "wav" into "upload" and inserts its record in one turn of the store,
// so that no one there sees the one without the other; refused, it is moved back.
bool moveInAndQueue(VRDTaskFileManager &store, const VRDTaskFileItemPtr &item, const QString &from)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(Paths::expandTilde(item->filePath()));
    int moveError = 0;
    int backError = 0;
    const bool queued = store.addFileItem(
        item,
        [&] {
            if (std::rename(source.constData(), target.constData()) == 0)
                return true;
            moveError = errno;
            return false;
        },
        [&] {
            if (std::rename(target.constData(), source.constData()) != 0)
                backError = errno;
        });
    if (moveError)
        VRDLogError(QStringLiteral("cannot queue %1: %2").arg(item->fileName(), qt_error_string(moveError)));
    else if (!queued)
        VRDLogError(QStringLiteral("cannot queue %1: the store refused it").arg(item->fileName()));
    if (backError) {
        // The next start queues it.
        VRDLogError(QStringLiteral("cannot put %1 back in the list: %2").arg(item->fileName(),
                                                                         qt_error_string(backError)));
    }
    return queued;
}

// The owner's last form answers of the task, as the task screen hands them to the recorder.
QJsonObject formAnswers(const QString &taskFolder, const QString &owner)
{
    QFile file(taskFolder + QLatin1Char('/') + owner + QStringLiteral("_EnvInfo.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return HVJSONKit::hv_objectFromJSONData(file.read(kMaxAnswersBytes)).toObject();
}

bool hasPendingConversion(const QString &wavName)
{
    for (const QVariant &entry : VRDAudioConverter::sharedConverter().pendingConvertArr()) {
        if (QFileInfo(entry.toMap().value(QStringLiteral("SourcePath")).toString()).fileName() == wavName)
            return true;
    }
    return false;
}

// A package in "upload" with no record: its queueing was cut between the move and the insert.
// Queued now; one with a record only loses a side list its queueing left behind.
bool queueCutQueueing(VRDTaskFileManager &store, const QString &taskFolder, const QString &name)
{
    const QString plist = taskFolder + QStringLiteral("/wav/") + stem(name) + QStringLiteral(".plist");
    bool hasRecord = true;
    if (store.requeueFileItem(name, [&hasRecord](bool row) {
            hasRecord = row;
            return false;
        })
        == VRDTaskFileManager::Requeue::Failed)
        return false;
    if (hasRecord) {
        QFile::remove(plist);
        return false;
    }
    const QString tilde = Paths::abbreviateWithTilde(taskFolder);
    const double duration = m4aDuration(taskFolder + QStringLiteral("/m4a"), name);
    const QJsonObject answers = formAnswers(taskFolder, name.section(QLatin1Char('_'), 0, 0));
    auto item = std::make_shared<VRDTaskFileItem>(name, tilde + QStringLiteral("/upload/") + name,
                                                  tilde + QStringLiteral("/wav/") + name + QStringLiteral(".uploaded"),
                                                  queuedDescription(answers, duration, plist), true);
    if (!store.addFileItem(item)) {
        VRDLogError(QStringLiteral("cannot queue %1, whose queueing was cut short").arg(name));
        return false;
    }
    QFile::remove(plist);
    VRDLogInfo(QStringLiteral("%1 queued: its queueing was cut short").arg(name));
    return true;
}

// A WAV in "wav" that is neither recorded nor packed here now.
bool finishCutRecording(const QString &taskFolder, const QString &name, QStringList *toConvert)
{
    const QString wav = taskFolder + QStringLiteral("/wav/") + name;
    const CallRecordFiles::UnderWay mine = markIfFree(wav);
    if (!mine || !QFileInfo(wav).isFile())
        return false;
    if (CallRecordFiles::isPacked(wav)) {
        // Its package came into place, then the process ended before the conversion that
        // removes the WAV was recorded.
        if (hasPendingConversion(name))
            return false;
        toConvert->append(wav);
        return true;
    }
    // Cut while recorded or packed: finished as its end would have.
    const QString owner = name.section(QLatin1Char('_'), 0, 0);
    VRDLogInfo(QStringLiteral("%1 was cut short; finishing it").arg(name));
    switch (CallRecordFiles::processWavFile(wav, formAnswers(taskFolder, owner))) {
    case CallRecordFiles::Outcome::TooShort:
        VRDLogInfo(QStringLiteral("%1 removed: shorter than 10 seconds").arg(name));
        break;
    case CallRecordFiles::Outcome::Failed:
        VRDLogError(QStringLiteral("%1 could not be packed; the list offers it as it is").arg(name));
        break;
    case CallRecordFiles::Outcome::Processed:
        break;
    }
    return true;
}

// The entries of that kind and ending of the folder as it was opened (a link put in the place
// of one is not followed), hidden ones left out, in name order.
QStringList namesIn(const OpenFolder &folder, OpenFolder::Kind kind, const QString &tail)
{
    QList<OpenFolder::Entry> entries;
    QStringList names;
    if (!folder.isOpen() || !folder.entries(&entries))
        return names;
    for (const OpenFolder::Entry &entry : std::as_const(entries)) {
        if (entry.kind == kind && entry.name.endsWith(tail) && !entry.name.startsWith(QLatin1Char('.')))
            names << entry.name;
    }
    names.sort();
    return names;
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

CallRecordFiles::UnderWay CallRecordFiles::markUnderWay(const QString &wavPath)
{
    const QString name = QFileInfo(wavPath).fileName();
    QMutexLocker lock(&underWayMutex());
    ++underWay()[name];
    return mark(name);
}

CallRecordFiles::Outcome CallRecordFiles::processWavFile(const QString &wavPath, const QJsonObject &userInfoDict)
{
    const UnderWay packing = markUnderWay(wavPath);
    QString error;
    // Packed as it is all the same, as one whose duration cannot be read.
    if (!setHeaderFromLength(wavPath, &error))
        VRDLogWarn(QStringLiteral("cannot set the header of %1: %2").arg(Paths::abbreviateWithTilde(wavPath), error));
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
            // Its packing failed or was cut short, or the end of the process cut the recording
            // (no whole package, and neither recorded nor packed here now): listed, so that it
            // is packed when queued or deleted, not left behind unseen.
            const QString wav = folder + QStringLiteral("/wav/") + name;
            if (isUnderWay(wav) || isPacked(wav))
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
    const QString plist = sidePlist(Paths::expandTilde(reference));
    auto item = std::make_shared<VRDTaskFileItem>(fileName, taskFolder + QStringLiteral("/upload/") + fileName,
                                                  reference + QStringLiteral(".uploaded"),
                                                  queuedDescription(userInfoDict, row.durationTime(), plist), true);
    if (!moveInAndQueue(VRDTaskFileManager::sharedManager(), item, Paths::expandTilde(reference)))
        return false;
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

int CallRecordFiles::finishCutRecordings(VRDTaskFileManager &store)
{
    int count = 0;
    QStringList toConvert;
    const OpenFolder documents(Paths::documents(), OpenFolder::Link::Followed);
    for (const QString &task : namesIn(documents, OpenFolder::Kind::Folder, QString())) {
        const OpenFolder taskFolder(documents, task);
        const QString path = Paths::documents() + QLatin1Char('/') + task;
        const OpenFolder upload(taskFolder, QStringLiteral("upload"));
        for (const QString &name : namesIn(upload, OpenFolder::Kind::File, kEnc)) {
            if (SyncWait::applicationQuitting())
                return count;
            count += queueCutQueueing(store, path, name) ? 1 : 0;
        }
        const OpenFolder wav(taskFolder, QStringLiteral("wav"));
        for (const QString &name : namesIn(wav, OpenFolder::Kind::File, kWav)) {
            if (SyncWait::applicationQuitting())
                return count;
            count += finishCutRecording(path, name, &toConvert) ? 1 : 0;
        }
    }
    if (toConvert.isEmpty())
        return count;
    // The converter reports on the main thread, where it removes a converted WAV with its
    // entry: looked at again there, a WAV converted meanwhile is not converted twice.
    Dispatch::async_main([toConvert] {
        VRDAudioConverter &converter = VRDAudioConverter::sharedConverter();
        for (const QString &wav : toConvert) {
            const QString name = QFileInfo(wav).fileName();
            if (!QFileInfo(wav).isFile() || hasPendingConversion(name) || isUnderWay(wav))
                continue;
            VRDLogInfo(QStringLiteral("%1 is packed but was never converted; converting it").arg(name));
            const QString m4aFolder
                = VRDAddition::subPathWithName(QFileInfo(QFileInfo(wav).path()).path(), QStringLiteral("m4a"));
            converter.needConvertAudio(Paths::abbreviateWithTilde(wav),
                                       Paths::abbreviateWithTilde(m4aFolder + QLatin1Char('/') + stem(name)
                                                                  + QStringLiteral(".m4a")));
        }
    });
    return count;
}
