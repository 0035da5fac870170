/*
 * Uploads saved captures on a thread of its own. At each interval uploadOnce walks the store's
 * queued records, and each record either goes straight to the service with its file or is stored
 * as blobs and then reported with the blob's address. Every state change goes through writeIf,
 * which puts the in-memory record back when the store does not take a write. m_known keeps, for
 * each record, file stamps and states the disk did not take, and m_refusedTokens holds back an
 * account whose login was refused until its token changes.
 */
#include "UploadService.h"

#include "AppConfig.h"
#include "ForceOperation.h"
#include "HVJSONKit.h"
#include "KeptQueuedFile.h"
#include "Paths.h"
#include "PrivateHome.h"
#include "Reachability.h"
#include "ReplyLimit.h"
#include "TaskDetail.h"
#include "URLEncode.h"
#include "VRDCloudManager.h"
#include "VRDHelper.h"
#include "VRDInterface.h"
#include "VRDLog.h"
#include "VRDObject.h"
#include "VRDParser.h"
#include "VRDUserManager.h"

#include "SyncWait.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <unordered_set>
#include <utility>

#include <sys/stat.h>

namespace {

// Minutes by failure count (capped at 22); index 0 is never used.
constexpr int kWaitMinutes[] = {1, 2, 2, 3, 3, 3, 5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 15, 15, 15, 20, 20, 20, 30};
// This is the last index of kWaitMinutes, so every count above 22 waits 30 minutes.
constexpr qint32 kMaxWaitIndex = 22;
// Files of 4 MiB or more are handed to the blob by path, and smaller ones are read into memory
// (see storeBlobs).
constexpr qint64 kBlockUploadSize = 4194304;
// This is how long stopUpload waits for the thread to finish the file in hand.
constexpr int kStopWaitMs = 5000;

// Accepts a JSON bool or a non-zero number; strings, null and missing values count as false.
bool isTrue(const QJsonValue &value)
{
    return value.isBool() ? value.toBool() : value.isDouble() && value.toDouble() != 0;
}

} // namespace

// Carries what uploadFileItem gathers for one try through uploadToCloud, storeBlobs and
// handleReport.
struct UploadService::Attempt
{
    VRDTaskFileItemPtr item;
    QString fileName;
    QString filePath;
    QString finishPath;
    QString taskId;
    QString dataJson; // the description as JSON text
    QJsonObject report;
    qint64 fileSize = 0;
    // Taken just before the post, so a refusal is tied to the token actually sent; uploadOnce
    // later compares it with the current token's digest.
    QByteArray tokenDigest; // of the token the report goes with
};

// m_made is the service's creation time, which setRightCutSaves receives.
UploadService::UploadService(VRDTaskFileManager *store)
    : m_store(store) // the shared one is opened on the loop's thread: it may take long
    , m_made(QDateTime::currentDateTimeUtc())
{
}

void UploadService::startUpload()
{
    // The flag is static, so only the first call in the process starts a thread, whichever
    // instance makes it.
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    // Runs until the application quits; the thread object is never destroyed.
    m_thread = QThread::create([this] { start(); });
    m_thread->setObjectName(QStringLiteral("UploadService"));
    // The waits of the file in hand must hear of the quit before stopUpload waits for them.
    SyncWait::watchApplication();
    // Connected on the application object, so stopUpload runs when the event loop is about to end.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { stopUpload(); });
    m_thread->start();
}

// Sets the flag under the mutex and wakes the timed wait in start, so the loop leaves at once
// instead of at the end of its interval.
void UploadService::stopUpload()
{
    {
        QMutexLocker lock(&m_stopMutex);
        m_stopping = true;
        m_stopCondition.wakeAll();
    }
    // The facade's waits end when the application quits, so the file in hand ends soon.
    if (m_thread && !m_thread->wait(QDeadlineTimer(kStopWaitMs)))
        VRDLogWarn(QStringLiteral("upload thread still busy at quit"));
}

// The application's quit counts as well as the stop flag, so waits and failure counting stop even
// before stopUpload runs.
bool UploadService::isStopping() const
{
    if (SyncWait::applicationQuitting())
        return true;
    QMutexLocker lock(&m_stopMutex);
    return m_stopping;
}

void UploadService::start()
{
    // Loads a long queue here rather than in the first screen that asks for it.
    if (!m_store)
        m_store = &VRDTaskFileManager::sharedManager();
    // std::exchange makes this run once per service, in whichever of start or uploadOnce comes
    // first.
    if (!std::exchange(m_cutSavesSetRight, true))
        KeptQueuedFile::setRightCutSaves(*m_store, m_made);
    for (;;) {
        // The interval is read on each round, so a changed setting applies to the next wait; a
        // missing, zero or negative value gives 50 seconds.
        const int seconds = AppConfig::instance().value(QStringLiteral("upload.interval_seconds")).toInt();
        {
            QMutexLocker lock(&m_stopMutex);
            const QDeadlineTimer deadline(qint64(seconds > 0 ? seconds : 50) * 1000);
            // wait returns false when the deadline passes, which ends the loop. The loop repeats
            // only for a wake-up that did not come with a stop.
            while (!m_stopping && m_stopCondition.wait(&m_stopMutex, deadline)) {
            }
            if (m_stopping)
                return;
        }
        uploadOnce();
    }
}

// m_clock, when set, replaces the system clock for every date this service writes or compares.
QDateTime UploadService::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// The count is clamped to 0 to 22: count 5 waits 3 minutes, and count 40 waits 30.
int UploadService::waitMinutes(qint32 count)
{
    return kWaitMinutes[qBound(0, count, kMaxWaitIndex)];
}

bool UploadService::isWaiting(const VRDTaskFileItem &item) const
{
    return isWaiting(item.count(), item.lastDate());
}

// For example, count 2 with the last date 90 seconds ago gives 90 < 120, so the record is still
// waiting. A last date in the future is clamped to now, which gives 0 seconds and so a full wait.
bool UploadService::isWaiting(qint32 count, const QDateTime &lastDate) const
{
    if (count < 1 || !lastDate.isValid())
        return false;
    const QDateTime current = now();
    return qMin(lastDate, current).secsTo(current) < qint64(waitMinutes(count)) * 60;
}

// Returns null when the record has no in-memory entry.
const UploadService::Known *UploadService::knownOf(const VRDTaskFileItemPtr &item) const
{
    const auto found = m_known.find(item);
    return found == m_known.end() ? nullptr : &found->second;
}

// When the last state write failed, the disk's count and date are stale, so the in-memory failures
// and date decide the wait instead.
bool UploadService::isBackingOff(const VRDTaskFileItemPtr &item) const
{
    const Known *known = knownOf(item);
    if (!known || !known->unwritten)
        return isWaiting(*item);
    return isWaiting(known->failures, known->lastDate);
}

void UploadService::backOffUnwritten(const VRDTaskFileItemPtr &item, const QString &blobUrl)
{
    // Counted on from the disk's count, so the wait grows while the disk stays full.
    Known &unwritten = known(item);
    // For example, a disk count of 2 and no earlier failure give 3, and the next failed write
    // gives 4 while the disk still says 2.
    unwritten.failures = qMax(unwritten.failures, item->count()) + 1;
    unwritten.unwritten = true;
    unwritten.lastDate = now();
    if (!blobUrl.isEmpty())
        unwritten.blobUrl = blobUrl;
    VRDLogError(QStringLiteral("%1的状态未能写入，%2分钟后再试")
                    .arg(item->fileName())
                    .arg(waitMinutes(unwritten.failures)));
}

// Clears only the unwritten state; the noted file stamp stays, so isReplaced still compares
// against it.
void UploadService::forgetUnwritten(const VRDTaskFileItemPtr &item)
{
    if (const auto found = m_known.find(item); found != m_known.end()) {
        Known &known = found->second;
        known.acceptedUnwritten = false;
        known.unwritten = false;
        known.failures = 0;
        known.lastDate = QDateTime();
        known.blobUrl.clear();
    }
}

// A mobile-data connection is allowed only when the user default AllowUploadUseGPRS is set; any
// other reachable state is allowed.
bool UploadService::networkAllows() const
{
    switch (Reachability::probe(Reachability::defaultHost())) {
    case Reachability::NotReachable:
        return false;
    case Reachability::ReachableViaWWAN:
        return VRDHelper::userDefaultsBoolValueForKey(QStringLiteral("AllowUploadUseGPRS"));
    default:
        return true;
    }
}

// Returns false only when the network forbids uploading; otherwise it returns true, even if the
// loop stops early.
bool UploadService::uploadOnce()
{
    if (!m_store)
        m_store = &VRDTaskFileManager::sharedManager();
    if (!std::exchange(m_cutSavesSetRight, true))
        KeptQueuedFile::setRightCutSaves(*m_store, m_made);
    if (!networkAllows())
        return false;
    const VRDTaskFileItemList items = m_store->uploadingItems();
    const std::unordered_set<VRDTaskFileItemPtr> queued(items.cbegin(), items.cend());
    // Entries are keyed by record pointer, and those for records no longer queued are dropped, so
    // m_known does not grow.
    std::erase_if(m_known, [&queued](const auto &entry) { return !queued.contains(entry.first); });
    // An account whose stored token changed (a login) is tried again.
    m_refusedTokens.removeIf([](const auto &refused) { return tokenDigest(refused.key()) != refused.value(); });
    for (const VRDTaskFileItemPtr &item : items) {
        if (isStopping())
            break;
        uploadFileItem(item);
    }
    return true;
}

// The device, inode, size and modification time in nanoseconds identify one save. A file renamed
// into place gets a new inode, so its stamp differs. A failed stat or a path that is not a regular
// file gives no stamp.
std::optional<UploadService::FileStamp> UploadService::FileStamp::of(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// With always false, the first stamp is kept. With always true, the stamp is retaken, as done just
// before the file is read or sent.
void UploadService::noteFile(const VRDTaskFileItemPtr &item, const QString &path, bool always)
{
    Known &noted = known(item);
    if (always || !noted.fileNoted) {
        noted.fileNoted = true;
        noted.file = FileStamp::of(path);
    }
}

// A file that is gone from its place, or that has no current stamp, also counts as not replaced.
bool UploadService::isReplaced(const VRDTaskFileItemPtr &item, const QString &path) const
{
    // Unknown (a record of an earlier run) counts as the same: a new save replaces the record.
    const Known *noted = knownOf(item);
    if (!noted || !noted->file)
        return false;
    const auto current = FileStamp::of(path);
    return current && *current != *noted->file;
}

// Resets the record to a fresh waiting upload, with no blob address, no failures and no progress.
void UploadService::requeue(VRDTaskFileItem &item)
{
    item.setState(VRDTaskFileStateWaiting);
    item.setBlobUrl(QString());
    item.setCount(0);
    item.setLastDate(QDateTime());
    item.setTotalBytesWritten(0);
}

void UploadService::uploadFileItem(const VRDTaskFileItemPtr &item)
{
    // The service already accepted this file but the state write failed, so only the write is
    // repeated, not the report.
    if (const Known *noted = knownOf(item); noted && noted->acceptedUnwritten) {
        const QString path = Paths::expandTilde(item->filePath());
        noteFile(item, path, false);
        recordAccepted(item, path, Paths::expandTilde(item->finishPath()));
        return;
    }
    if (item->state() == VRDTaskFileStateGivenUp)
        return;
    // Written while the clock ran ahead: the wait starts now rather than at that date.
    const QDateTime current = now();
    // A last date in the future would otherwise stretch the wait, so it is brought back to now
    // first.
    if (item->lastDate().isValid() && item->lastDate() > current)
        write(item, [current](VRDTaskFileItem &i) { i.setLastDate(current); });
    if (isBackingOff(item) || waitsForToken(item))
        return;
    if (item->state() == VRDTaskFileStateReported) {
        // The service has it: reporting again would count it twice.
        const QString path = Paths::expandTilde(item->filePath());
        noteFile(item, path, false);
        finishReported(item, path, Paths::expandTilde(item->finishPath()));
        return;
    }
    VRDLogInfo(QStringLiteral("开始第%1次上传%2").arg(item->count()).arg(item->fileName()));

    Attempt attempt;
    attempt.item = item;
    // The stored metadata is reshaped for the report: file_path and finish_path are removed,
    // data_json becomes the JSON text dataJson, and task_id is renamed taskId.
    QJsonObject report = item->metadata();
    attempt.fileName = report.value(QLatin1String("file_name")).toString();
    attempt.filePath = Paths::expandTilde(report.value(QLatin1String("file_path")).toString());
    const QFileInfo info(attempt.filePath);
    const QString finishPath = Paths::expandTilde(report.value(QLatin1String("finish_path")).toString());
    if (!info.isFile() && !finishPath.isEmpty() && QFileInfo(finishPath).isFile()) {
        // The file goes there only once the service has taken it. Looked at again under the
        // store's lock: a capture saved anew meanwhile has a record and a file of its own.
        const QDateTime at = now();
        const QString path = attempt.filePath;
        // The lambda returns false, leaving the record untouched, when the file has reappeared at
        // its place by the time the store's lock is held.
        if (writeIf(item,
                    [&path, &at](VRDTaskFileItem &i) {
                        if (QFileInfo::exists(path))
                            return false;
                        i.setState(VRDTaskFileStateDone);
                        i.setBlobUrl(QString());
                        i.setLastDate(at);
                        return true;
                    })
            == Written::Written)
            VRDLogInfo(QStringLiteral("%1已上传，记录为完成").arg(attempt.fileName));
        return;
    }
    // The file is in neither place, so the record is removed from the store.
    if (!info.isFile()) {
        VRDLogInfo(QStringLiteral("%1文件因已被删除，从数据库中删除记录!!").arg(attempt.fileName));
        m_store->removeFileItem(item);
        return;
    }
    attempt.fileSize = info.size();
    noteFile(item, attempt.filePath, false);

    report.remove(QLatin1String("file_path"));
    attempt.dataJson = HVJSONKit::hv_JSONString(report.value(QLatin1String("data_json")));
    report.remove(QLatin1String("data_json"));
    report.insert(QLatin1String("dataJson"), attempt.dataJson);
    attempt.taskId = report.take(QLatin1String("task_id")).toString();
    report.insert(QLatin1String("taskId"), attempt.taskId);
    report.remove(QLatin1String("finish_path"));
    attempt.finishPath = finishPath;
    attempt.report = report;

    // Without a readable task detail, the file goes straight to the service in the report itself;
    // otherwise it goes through blob storage.
    const QString detail = VRDObject::taskDetailRead(attempt.taskId);
    const auto taskDetail = detail.isNull() ? nullptr : VRDParser::parserTaskInfo(detail);
    if (!taskDetail || !taskDetail->taskInfo()) {
        // A false result (stopping, a failed write, or a record that is no longer current) ends
        // the try before anything is sent.
        if (!markReportSent(item))
            return;
        // The stamp is retaken just before the post reads the file, so a save made after this
        // point shows as a replacement.
        noteFile(item, attempt.filePath, true);
        QString error;
        bool answerUnknown = false;
        bool tokenRefused = false;
        attempt.tokenDigest = tokenDigest(ownerOf(item));
        const QString reply = VRDInterface().sourcePost2(HVJSONKit::hv_JSONString(report), attempt.filePath, &error,
                                                         &answerUnknown, &tokenRefused);
        handleReport(attempt, QStringLiteral("直接上传"), reply, error, answerUnknown, tokenRefused);
        return;
    }
    uploadToCloud(attempt);
}

void UploadService::uploadToCloud(Attempt &attempt)
{
    const VRDTaskFileItemPtr &item = attempt.item;
    QString blobUrl = item->blobUrl();
    // A stored address of four characters or fewer counts as no blob address.
    if (blobUrl.size() <= 4) {
        // Stored by an earlier attempt whose state the disk refused: not stored again.
        const Known *noted = knownOf(item);
        // An in-memory address is reused only while the record's last write is still unwritten.
        blobUrl = noted && noted->unwritten ? noted->blobUrl : QString();
        if (blobUrl.isEmpty())
            blobUrl = storeBlobs(attempt);
        if (blobUrl.isEmpty())
            return;
        // If the store refuses the write as no longer current, the try just ends. If the write
        // fails, backOffUnwritten keeps the address in memory, so the next try does not store the
        // blobs again.
        const Written written = write(item, [&blobUrl](VRDTaskFileItem &i) {
            i.setState(VRDTaskFileStateInCloud);
            i.setBlobUrl(blobUrl);
        });
        if (written != Written::Written) {
            if (written == Written::Failed)
                backOffUnwritten(item, blobUrl);
            return;
        }
    }

    attempt.report.insert(QLatin1String("dataJson"), attempt.dataJson);
    // In the cloud report, file_name carries the blob's address instead of the file's name.
    attempt.report.insert(QLatin1String("file_name"), blobUrl);
    if (!markReportSent(item))
        return;
    QString error;
    bool answerUnknown = false;
    bool tokenRefused = false;
    attempt.tokenDigest = tokenDigest(ownerOf(item));
    const QString reply = VRDInterface().sourcePostCloud(attempt.report, &error, &answerUnknown, &tokenRefused);
    handleReport(attempt, QStringLiteral("上传云信息"), reply, error, answerUnknown, tokenRefused);
}

// Returns the blob's address, or an empty string after any failure. Every failure is counted
// except passing trouble getting the container.
QString UploadService::storeBlobs(Attempt &attempt)
{
    const VRDTaskFileItemPtr &item = attempt.item;
    VRDCloudManager manager;
    WAError error;
    const auto container = manager.blobContrainer(attempt.taskId, &error);
    if (!container) {
        // Passing trouble leaves the record as it is; a refused name would never pass.
        if (VRDCloudManager::isLastingRefusal(error))
            countFailure(item);
        return {};
    }
    VRDLogDebug(QStringLiteral("容器%1获取成功").arg(attempt.taskId));

    // The name needs at least three parts split on '_'. For example, "a_b_c.jpg" gives the blob
    // name "b_c.jpg/a_b_c.jpg".
    const QStringList parts = attempt.fileName.split(QLatin1Char('_'));
    if (parts.size() < 3) {
        VRDLogError(QStringLiteral("文件%1的名称不含任务和序号").arg(attempt.fileName));
        countFailure(item);
        return {};
    }
    // Sent as the worker's own: the start checked the task folders, not each file in them.
    const PrivateHome::Problem refused = PrivateHome::problemWithCapturedFile(Paths::home(), attempt.filePath);
    if (!refused.isEmpty()) {
        VRDLogError(QStringLiteral("文件%1不予上传：%2").arg(attempt.fileName, refused.detail));
        countFailure(item);
        return {};
    }
    const QString blobName = QStringLiteral("%1_%2/%3").arg(parts.at(1), parts.at(2), attempt.fileName);
    auto blob = std::make_shared<WABlob>(blobName);
    noteFile(item, attempt.filePath, true); // before it is read
    // Large files are read by the blob from their path, and smaller ones are read here in one
    // piece.
    if (attempt.fileSize >= kBlockUploadSize) {
        blob->setFilePath(attempt.filePath);
    } else {
        QFile file(attempt.filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            VRDLogError(QStringLiteral("文件%1无法读取:%2").arg(attempt.fileName, file.errorString()));
            countFailure(item);
            return {};
        }
        blob->setContentData(file.readAll());
    }
    if (!manager.addBlob(blob, container)) {
        countFailure(item);
        return {};
    }
    VRDLogInfo(QStringLiteral("文件%1上传成功").arg(blobName));

    // A companion blob named after the file with ".metadata" added holds the description JSON as
    // plain text.
    auto description = std::make_shared<WABlob>(blobName + QStringLiteral(".metadata"));
    description->setContentData(attempt.dataJson.toUtf8());
    description->setContentType(QStringLiteral("text/plain"));
    if (!manager.addBlob(description, container)) {
        countFailure(item);
        return {};
    }
    VRDLogDebug(QStringLiteral("文件相关信息%1上传成功").arg(blobName));

    // The container's own URL is preferred, and the manager's address for the task is used only
    // when that URL is empty.
    const QString containerUrl = container->URL().isEmpty() ? manager.blobContainerUrl(attempt.taskId)
                                                            : container->URL().toString();
    if (containerUrl.isEmpty()) {
        VRDLogError(QStringLiteral("容器%1没有地址").arg(attempt.taskId));
        countFailure(item);
        return {};
    }
    // The blob's address, its name escaped as every storage request escapes it.
    return containerUrl + QLatin1Char('/') + URLEncode::URLEncodePath(blobName);
}

bool UploadService::markReportSent(const VRDTaskFileItemPtr &item)
{
    // Written first, so that a report whose answer never came (a kill, a cut) is known as such.
    if (isStopping())
        return false;
    // The write to ReportSent succeeds only if the record is still current in the store.
    const Written written = write(item, [](VRDTaskFileItem &i) { i.setState(VRDTaskFileStateReportSent); });
    if (written == Written::Failed)
        backOffUnwritten(item);
    return written == Written::Written;
}

// Returns the text before the first '_' of the record's file name, so "u1_b_c.jpg" gives "u1".
QString UploadService::ownerOf(const VRDTaskFileItemPtr &item)
{
    // As the report picks the token it goes with.
    return item->fileName().section(QLatin1Char('_'), 0, 0);
}

QByteArray UploadService::tokenDigest(const QString &owner)
{
    // An unknown person and an empty token give the same digest.
    const auto user = VRDUserManager::sharedManager().personWithId(owner);
    const QString token = user ? user->accessToken : QString();
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

// The owner stays held back until uploadOnce finds that the account's token digest has changed.
bool UploadService::waitsForToken(const VRDTaskFileItemPtr &item)
{
    return m_refusedTokens.contains(ownerOf(item));
}

// A refused token is handled first, then a transport error, then the service's answer. Only a
// numeric Ret of 0 with hasError not true counts as accepted.
void UploadService::handleReport(Attempt &attempt, const QString &label, const QString &reply, const QString &error,
                                 bool answerUnknown, bool tokenRefused)
{
    const VRDTaskFileItemPtr &item = attempt.item;
    const QString failureText = QStringLiteral("%1%2到众包平台第%3次失败：%4");
    if (tokenRefused) {
        // The account's trouble, not the file's: back to where it was before the report.
        const QString owner = ownerOf(item);
        m_refusedTokens.insert(owner, attempt.tokenDigest);
        VRDLogWarn(QStringLiteral("%1%2到众包平台被拒：账号%3的登录已失效，重新登录后再传")
                       .arg(label, attempt.fileName, owner));
        write(item, [](VRDTaskFileItem &i) {
            // The state goes back to InCloud when a blob address is kept and to Waiting otherwise,
            // and the count is not raised.
            i.setState(i.blobUrl().size() > 4 ? VRDTaskFileStateInCloud : VRDTaskFileStateWaiting);
        });
        return;
    }
    if (!error.isEmpty()) {
        VRDLogError(failureText.arg(label, attempt.fileName).arg(item->count()).arg(ReplyLimit::excerpt(error)));
        // When the answer is unknown, countFailure leaves the record in ReportSent, marking it as
        // possibly received.
        countFailure(item, answerUnknown);
        return;
    }
    const QJsonObject answer = HVJSONKit::hv_objectFromJSONString(reply).toObject();
    const QJsonValue ret = answer.value(QLatin1String("Ret"));
    // For example, {"Ret":0} is accepted, while {"Ret":"0"} and {"Ret":0,"hasError":1} are not.
    const bool accepted = !isTrue(answer.value(QLatin1String("hasError"))) && ret.isDouble() && ret.toDouble() == 0;
    if (!accepted) {
        VRDLogError(failureText.arg(label, attempt.fileName).arg(item->count()).arg(ReplyLimit::excerpt(reply)));
        countFailure(item);
        return;
    }
    VRDLogInfo(QStringLiteral("上传完成：%1").arg(attempt.fileName));
    recordAccepted(item, attempt.filePath, attempt.finishPath);
}

void UploadService::recordAccepted(const VRDTaskFileItemPtr &item, const QString &path, const QString &finishPath)
{
    // Recorded before the move, so a failed move is tried again without a second report; a
    // failed write is tried again, not the report, and the file stays until it succeeds.
    bool replaced = false;
    const Written written = write(item, [this, &item, &path, &replaced](VRDTaskFileItem &i) {
        // The replacement check runs inside the write, under the store's lock, so a save made
        // meanwhile is not marked as reported.
        replaced = isReplaced(item, path);
        if (replaced) {
            requeue(i);
        } else {
            i.setState(VRDTaskFileStateReported);
            i.setBlobUrl(QString());
        }
    });
    if (written == Written::Failed) {
        VRDLogError(QStringLiteral("%1已被接收，状态未能写入，稍后重写").arg(item->fileName()));
        // With this flag set, the next pass goes straight to recordAccepted again, without a new
        // report.
        known(item).acceptedUnwritten = true;
        return;
    }
    // The write went through, so any unwritten state kept in memory no longer applies.
    forgetUnwritten(item);
    if (written == Written::NotCurrent || replaced) {
        // Taken again meanwhile: the new take goes up in its own attempt.
        VRDLogInfo(QStringLiteral("%1已重新录制，重新上传").arg(item->fileName()));
        return;
    }
    finishReported(item, path, finishPath);
}

void UploadService::finishReported(const VRDTaskFileItemPtr &item, const QString &path, const QString &finishPath)
{
    // The move and state 9 only for the file the service has: one saved anew in its place
    // meanwhile goes up in its own right.
    if (m_beforeFinish)
        m_beforeFinish();
    const QDateTime at = now();
    bool replaced = false;
    bool moveFailed = false;
    QString error;
    // Returning false after a failed move leaves the record as it was, in the Reported state, so
    // the move is tried again on a later pass.
    const Written written = writeIf(item, [&](VRDTaskFileItem &i) {
        // Nothing left to move once the file is gone from its place.
        if (QFileInfo::exists(path)) {
            replaced = isReplaced(item, path);
            if (replaced) {
                requeue(i);
                return true;
            }
            if (m_beforeMove)
                m_beforeMove();
            // An empty finish path counts as moved, and the record is then marked done where it
            // is.
            if (!changeUploadFile(path, finishPath, &error)) {
                moveFailed = true;
                return false;
            }
        }
        i.setState(VRDTaskFileStateDone);
        i.setLastDate(at);
        return true;
    });
    if (moveFailed) {
        VRDLogError(QStringLiteral("移动文件%1失败:%2").arg(QFileInfo(path).fileName(), error));
        // On a Reported record this raises the count and sets the date, which delays the next move
        // try; the state stays Reported.
        countFailure(item);
        return;
    }
    if (written == Written::NotCurrent || (written == Written::Written && replaced))
        VRDLogInfo(QStringLiteral("%1已重新录制，重新上传").arg(item->fileName()));
    // A failed write leaves state 8: the next pass finds the file moved and writes it again.
}

void UploadService::countFailure(const VRDTaskFileItemPtr &item, bool answerUnknown)
{
    // The record is left unchanged, so quitting never counts against a file.
    if (isStopping()) {
        // Abandoned, not failed: the record stays as it was.
        VRDLogInfo(QStringLiteral("%1的上传因应用退出而中止，不计失败").arg(item->fileName()));
        return;
    }
    const Written written = write(item, [this, answerUnknown](VRDTaskFileItem &i) {
        const qint32 count = i.count() + 1;
        i.setCount(count);
        // A reported record only waits for its move; it is never given up.
        if (i.state() != VRDTaskFileStateReported) {
            const qint32 retry = answerUnknown ? VRDTaskFileStateReportSent : VRDTaskFileStateWaiting;
            // Reaching kGiveUpCount gives up on the record; below it, the record waits again, or
            // stays in ReportSent when the answer is unknown.
            i.setState(count < kGiveUpCount ? retry : VRDTaskFileStateGivenUp);
        }
        i.setTotalBytesWritten(0);
        i.setLastDate(now());
    });
    // After a successful write the in-memory backoff is cleared. A failed write moves it on from
    // memory, and a record that is no longer current is left alone.
    if (written == Written::Written)
        forgetUnwritten(item);
    else if (written == Written::Failed)
        backOffUnwritten(item);
}

UploadService::Written UploadService::write(const VRDTaskFileItemPtr &item,
                                            const std::function<void(VRDTaskFileItem &)> &change)
{
    // Wraps an unconditional change as one that always asks to be written.
    return writeIf(item, [&change](VRDTaskFileItem &i) {
        change(i);
        return true;
    });
}

UploadService::Written UploadService::writeIf(const VRDTaskFileItemPtr &item,
                                              const std::function<bool(VRDTaskFileItem &)> &change)
{
    // The fields are copied before the store runs the change, because the change may alter the
    // shared item even when the store then does not take it.
    const qint32 state = item->state();
    const qint32 count = item->count();
    const QDateTime lastDate = item->lastDate();
    const QString blobUrl = item->blobUrl();
    const quint64 written = item->totalBytesWritten();
    const Written outcome = m_store->changeCurrentFileItem(item, change);
    if (outcome == Written::Written)
        return outcome;
    // On any outcome other than Written, the item's five fields go back to the copies, so the
    // in-memory record matches the stored one again.
    item->setState(state);
    item->setCount(count);
    item->setLastDate(lastDate);
    item->setBlobUrl(blobUrl);
    item->setTotalBytesWritten(written);
    return outcome;
}

bool UploadService::changeUploadFile(const QString &path, const QString &finishPath, QString *error)
{
    // An empty finish path needs no move and counts as success.
    return finishPath.isEmpty() || ForceOperation::forceMoveItemAtPath(path, finishPath, error);
}
