#pragma once

#include "VRDTaskFileItem.h"
#include "VRDTaskFileManagerDelegate.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class DatabaseQueue;

using VRDTaskFileItemPtr = std::shared_ptr<VRDTaskFileItem>;
using VRDTaskFileItemList = QList<VRDTaskFileItemPtr>;

// The captured-file store: one row per file in t_taskfile of ".Users.sqlite", plus the three
// lists the upload side works from. Callable from any thread: the statements run one at a
// time on the store's own database queue, and every change, copy and walk of the lists is
// mutually exclusive.
class VRDTaskFileManager
{
public:
    static VRDTaskFileManager &sharedManager();

    // A store on the Documents folder of the current app home. The process uses the shared
    // one; a second instance on the same home is only for tests.
    VRDTaskFileManager();
    ~VRDTaskFileManager();
    VRDTaskFileManager(const VRDTaskFileManager &) = delete;
    VRDTaskFileManager &operator=(const VRDTaskFileManager &) = delete;

    // Each returns whether its statement succeeded. A failed add leaves the lists untouched.
    bool addFileItem(const VRDTaskFileItemPtr &item);
    // Puts a capture's new file in place and queues its record as one step of the store: what
    // is checked under the store's turn (the upload's check before it moves a file the service
    // took) sees the earlier file with the earlier record or the new file with the new record,
    // never the new file under the earlier record. `putInPlace` and `putBack` run under that
    // turn (short, no waits, no logging): `putInPlace` false leaves all as it was and writes
    // nothing; `putBack` undoes it when the insert then fails; `queued`, once the insert is
    // committed, puts the capture's bookkeeping in place with it (its count, its frontier).
    bool addFileItem(const VRDTaskFileItemPtr &item, const std::function<bool()> &putInPlace,
                     const std::function<void()> &putBack, const std::function<void()> &queued = {});
    // Whether the table holds a record of the file, whatever its state; nothing when the
    // statement fails (logged).
    std::optional<bool> hasFileItem(const QString &fileName);
    // What came of setting right a capture whose save may have been cut short.
    enum class Requeue { Requeued, Unchanged, Failed };
    // Sets right, as one step of the store, a capture whose save was cut short between putting
    // its file in place and queueing it (or just after). `setRight` runs under the store's turn
    // (short, no waits, no logging), told whether the capture has a row; it answers true to
    // queue that row afresh (Requeued: its file is sent again as new), false to leave the store
    // as it is (Unchanged).
    Requeue requeueFileItem(const QString &fileName, const std::function<bool(bool hasRow)> &setRight);
    bool updateFileItem(const VRDTaskFileItemPtr &item);
    // What came of a change made only while the record is the store's own.
    enum class CurrentWrite { Written, NotCurrent, Unchanged, Failed };
    // Changes and writes the record as one step of the store, and only while it is still the
    // store's record of its file: a capture saved again under its name replaces the record, and
    // an outcome meant for the earlier one must not land on the row or file of the new one.
    // `change` runs under the store's lock, so what it checks (the file on the disk) holds for
    // the write and nothing else changes the store meanwhile: keep it short, with no waits and
    // no logging. It returns false to write nothing (Unchanged).
    CurrentWrite changeCurrentFileItem(const VRDTaskFileItemPtr &item,
                                       const std::function<bool(VRDTaskFileItem &)> &change);
    bool removeFileItem(const VRDTaskFileItemPtr &item);
    bool deleteFileItem(const VRDTaskFileItemPtr &item) { return removeFileItem(item); }
    // Removes the records of finished files as they were listed (userHasUploadTaskFileItems),
    // a few hundred to a transaction with the queue free between them. beforeChunk, when
    // given, runs for each chunk before its records go, outside the queue (the caller deletes
    // their files there). After a failure the chunks before it are gone and the rest stay; at
    // a quit the chunks not begun stay. A record taken again since (no longer finished, or
    // saved again under its name) stays.
    bool removeUploadedFileItems(const VRDTaskFileItemList &items,
                                 const std::function<void(const VRDTaskFileItemList &)> &beforeChunk = {});
    // Records to a transaction there: a few milliseconds of the queue.
    static constexpr qsizetype RemoveChunk = 64;
    // Rows of the table read in one turn of the queue by a listing.
    static constexpr qint64 ListPiece = 128;

    // Snapshots of the lists; the items in them are the store's own.
    VRDTaskFileItemList uploadingItems() const;
    VRDTaskFileItemList uploadWaitingItems() const;
    VRDTaskFileItemList uploadFieldItems() const;
    // The current account's finished (state 9) files, in the table's order. Read in pieces
    // with the queue free between them.
    VRDTaskFileItemList userHasUploadTaskFileItems() const;

    // Not owned; the delegate clears itself on the main thread before it goes away. It is
    // called on the main thread only: a change made on another thread reaches it queued.
    VRDTaskFileManagerDelegate *delegate() const;
    void setDelegate(VRDTaskFileManagerDelegate *delegate);

    static QString databasePath();

private:
    struct DelegateBox;

    bool initDatabase();
    void initTaskFileItems();
    void savePlistToDatabase();
    void registerUploadingObserver();
    void fileUploadProgressChanged(const QVariantMap &userInfo);
    // The rows whose state is wanted, as items in the order the rows come.
    VRDTaskFileItemList selectItems(const char *statement, const QVariantList &args,
                                    const std::function<bool(qint32)> &wantState) const;
    // Runs the statement; when it succeeds, applies its change to the lists under the same
    // turn of the queue. Logs and returns false when it fails.
    bool write(const char *statement, const QVariantList &args, const char *what,
               const std::function<void()> &applyToLists);
    void removeFromLists(const VRDTaskFileItem &item); // under m_listMutex
    void applyUpdateToLists(const VRDTaskFileItemPtr &item, qint32 state); // under m_listMutex
    void updated(qint32 state);
    void notifyListsChanged();
    void callDelegate(const std::function<void(VRDTaskFileManagerDelegate *)> &call);

    std::unique_ptr<DatabaseQueue> m_queue; // serialises the statements; taken before m_listMutex

    mutable QMutex m_listMutex;
    VRDTaskFileItemList m_uploadingArray;
    VRDTaskFileItemList m_uploadWaitingArray;
    VRDTaskFileItemList m_uploadFieldArray;

    std::shared_ptr<DelegateBox> m_delegate;

    QMutex m_throttleMutex;
    QString m_lastStem;
    double m_lastFraction = 0;
};
