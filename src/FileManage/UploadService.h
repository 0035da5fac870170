#pragma once

#include "VRDTaskFileManager.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <optional>
#include <unordered_map>

class QThread;

// The background upload loop: every upload.interval_seconds (50) it takes each captured file
// of the store through its upload (file blob and description blob into the task's container,
// then the report to the service, then the move to its finished path), when the network
// allows. A task without a cached detail sends the file to the service itself. Failures are
// counted on the record and spaced by a back-off; the 31st gives the record up. A record the
// service accepted is never reported again: only its move is retried, and never given up.
// Every outcome is on the disk before anything follows from it. An attempt abandoned because
// the application quits leaves its record as it was. An outcome the disk refuses (full) before
// the report backs the record off as a failure does, in memory, without storing its blobs again;
// the count on the disk goes by written failures only, so a full disk never gives a record up.
// A report refused for its token (401) is no failure of the file: the owner's files wait, as
// offline, until the account holds another token.
class UploadService
{
public:
    using Clock = std::function<QDateTime()>;

    static constexpr qint32 kGiveUpCount = 31;

    // The store defaults to the shared one.
    explicit UploadService(VRDTaskFileManager *store = nullptr);

    // Runs start() on a thread of its own, once per process; returns at once. The service
    // must live as long as the process. The loop stops when the application quits.
    void startUpload();
    // Ends the loop after the file in hand and waits (a few seconds at most) for its thread.
    void stopUpload();
    // The loop; returns once stopped.
    void start();

    // One pass on the calling thread (not the main one: the reports wait for it): the network
    // gate, then every record once. False when the gate was closed. The first pass sets right
    // the saves of captures cut short before the service was made (a crash, a kill).
    bool uploadOnce();
    void uploadFileItem(const VRDTaskFileItemPtr &item);

    // Moves the file to its finished path (replacing what is there); nothing to do without one.
    // Logs nothing: it runs under the store's lock.
    static bool changeUploadFile(const QString &path, const QString &finishPath, QString *error);

    // Minutes a record with this many failures waits after its last attempt.
    static int waitMinutes(qint32 count);
    // A last attempt dated after now counts as now.
    bool isWaiting(const VRDTaskFileItem &item) const;
    bool isWaiting(qint32 count, const QDateTime &lastDate) const;

    // Tests move time along.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    QDateTime now() const;
    // Tests hold the loop just before it moves a file the service has taken.
    void setBeforeFinish(std::function<void()> hook) { m_beforeFinish = std::move(hook); }
    // Tests hold the loop between its check that the file is still the one the service took
    // and the move, under the store's turn.
    void setBeforeMove(std::function<void()> hook) { m_beforeMove = std::move(hook); }

private:
    struct Attempt;
    // Which file stood at a path: a file saved anew is put in place under the same name.
    struct FileStamp
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const FileStamp &) const = default;
        static std::optional<FileStamp> of(const QString &path);
    };
    // What the loop knows of a capture beyond its row, for as long as the row is queued.
    struct Known
    {
        // The file its upload read (none: no regular file was there), once noted.
        bool fileNoted = false;
        std::optional<FileStamp> file;
        // The service accepted it, but the disk has not taken that yet: the next pass writes it
        // rather than reporting again.
        bool acceptedUnwritten = false;
        // Until the disk takes its failure or acceptance: the back-off it would have had, and
        // the address of its blobs when they are stored but their state is not written.
        bool unwritten = false;
        qint32 failures = 0;
        QDateTime lastDate;
        QString blobUrl;
    };
    using Written = VRDTaskFileManager::CurrentWrite;

    bool networkAllows() const;
    void uploadToCloud(Attempt &attempt);
    // Stores the file and its description; the blob URL, or nothing after a failure (counted).
    QString storeBlobs(Attempt &attempt);
    // Backs the record off after its outcome could not be written, keeping what the disk refused.
    void backOffUnwritten(const VRDTaskFileItemPtr &item, const QString &blobUrl = {});
    bool isBackingOff(const VRDTaskFileItemPtr &item) const;
    // The disk took the record's outcome: nothing refused is left to remember.
    void forgetUnwritten(const VRDTaskFileItemPtr &item);
    // Records that the report is about to go; false when it must not go now.
    bool markReportSent(const VRDTaskFileItemPtr &item);
    void handleReport(Attempt &attempt, const QString &label, const QString &reply, const QString &error,
                      bool answerUnknown, bool tokenRefused);
    // A report refused for its owner's token: the owner's files wait, uncounted, until the
    // account holds another token (a login, the re-login at the next start).
    bool waitsForToken(const VRDTaskFileItemPtr &item);
    static QString ownerOf(const VRDTaskFileItemPtr &item);
    // A digest of the token the owner's reports go with; the token itself is not kept.
    static QByteArray tokenDigest(const QString &owner);
    void recordAccepted(const VRDTaskFileItemPtr &item, const QString &path, const QString &finishPath);
    void finishReported(const VRDTaskFileItemPtr &item, const QString &path, const QString &finishPath);
    void countFailure(const VRDTaskFileItemPtr &item, bool answerUnknown = false);
    // Applies the change to the record and writes it, while the record is still the store's own
    // (under the store's lock); otherwise, or when the write fails, the record is put back as it
    // was. writeIf's change returns false to write nothing.
    Written write(const VRDTaskFileItemPtr &item, const std::function<void(VRDTaskFileItem &)> &change);
    Written writeIf(const VRDTaskFileItemPtr &item, const std::function<bool(VRDTaskFileItem &)> &change);
    // Notes which file the attempt reads; `always` even when one is noted already.
    void noteFile(const VRDTaskFileItemPtr &item, const QString &path, bool always);
    // Whether a file other than the one the record's upload read is at the path now.
    bool isReplaced(const VRDTaskFileItemPtr &item, const QString &path) const;
    // What is known of the record; an entry is made when there is none.
    Known &known(const VRDTaskFileItemPtr &item) { return m_known[item]; }
    const Known *knownOf(const VRDTaskFileItemPtr &item) const;
    // Puts a record whose file was saved anew back in the queue, for its new bytes.
    static void requeue(VRDTaskFileItem &item);

    // Told to stop, or the application is quitting.
    bool isStopping() const;

    VRDTaskFileManager *m_store;
    // Saves cut short before this loop was made are set right before its first pass.
    QDateTime m_made;
    bool m_cutSavesSetRight = false;
    // Per queued record. The loop's thread only.
    std::unordered_map<VRDTaskFileItemPtr, Known> m_known;
    // Owner id → digest of the token the service refused. The loop's thread only.
    QHash<QString, QByteArray> m_refusedTokens;
    Clock m_clock;
    std::function<void()> m_beforeFinish;
    std::function<void()> m_beforeMove;
    QThread *m_thread = nullptr;
    mutable QMutex m_stopMutex;
    QWaitCondition m_stopCondition;
    bool m_stopping = false;
};
