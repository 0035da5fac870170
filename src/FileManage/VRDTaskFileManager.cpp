#include "VRDTaskFileManager.h"

#include "DatabaseQueue.h"
#include "Dispatch.h"
#include "HVJSONKit.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"
#include "SyncWait.h"
#include "VRDLog.h"
#include "VRDObject.h"
#include "VRDUserManager.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutexLocker>

#include <cmath>

namespace {

const char kCreateTable[] =
    "CREATE TABLE  IF NOT EXISTS \"t_taskfile\" (\"fileName\" TEXT PRIMARY KEY ,\"filePath\" TEXT "
    ",\"finishPath\" TEXT ,\"dataJson\" BLOB,\"userId\" TEXT NOT NULL ,\"state\" INTEGER NOT NULL  "
    "DEFAULT (0) ,\"formal\" BOOL NOT NULL  DEFAULT (1) ,\"taskId\" TEXT NOT NULL  DEFAULT (0) "
    ",\"count\" INTEGER NOT NULL  DEFAULT (0) ,\"blobUrl\" TEXT ,\"remark\" TEXT ,\"lastDate\" "
    "DATETIME )";
const char kAddFileSize[] = "ALTER TABLE t_taskfile ADD COLUMN \"fileSize\" INTEGER DEFAULT (0)";
const char kInsert[] = "INSERT OR REPLACE INTO \"t_taskfile\" "
                       "(\"fileName\",\"filePath\",\"finishPath\",\"dataJson\",\"userId\","
                       "\"taskId\",\"fileSize\" ) VALUES (?,?,?,?,?,?,?)";
const char kUpdate[] = "UPDATE \"t_taskfile\" SET \"state\" = ?, \"lastDate\" = ?, \"count\" = ?, "
                       "\"blobUrl\" = ? WHERE  \"fileName\" = ?";
const char kDelete[] = "DELETE FROM \"t_taskfile\" WHERE \"fileName\" = ?";
// The row as it was listed: a capture saved again under its name since then has a row of its own.
const char kDeleteListed[] = "DELETE FROM \"t_taskfile\" WHERE rowid = ? AND \"fileName\" = ? AND \"state\" = 9";
const char kSelectAll[] = "SELECT * FROM t_taskfile ORDER BY lastDate IS NULL DESC,lastDate ASC";
const char kLastRow[] = "SELECT max(rowid) FROM t_taskfile";
// One piece of a listing: the next rows after a rowid up to the last, in the table's own order,
// and whether each is the user's. A bounded number of rows, however few of them are the user's.
const char kSelectPiece[] = "SELECT rowid AS \"rowid\", \"userId\" = ? AS \"mine\", * FROM t_taskfile "
                            "WHERE rowid > ? AND rowid <= ? ORDER BY rowid LIMIT ?";

// Chunks of a clear between two copies of the write-ahead log into the database file.
constexpr int kChunksPerLogCopy = 16;

const QString kNeedRegetMyTaskList = QStringLiteral("VRDNeedRegetMyTaskList");
const QString kUploadProgress = QStringLiteral("WACloudFileUploadProgressNotification");

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The values of the state update, in its statement's order.
QVariantList updateValues(const VRDTaskFileItem &item, qint32 state)
{
    return {state, item.lastDate(), item.count(), textOrNull(item.blobUrl()), item.fileName()};
}

QString sql(const char *text)
{
    return QString::fromLatin1(text);
}

QString dbError(const char *what, const QString &message)
{
    return QStringLiteral("%1 t_taskfile error:%2").arg(QLatin1String(what), message);
}

// Builds items from rows of t_taskfile; missing columns and NULLs read as empty or 0. The
// column indexes are looked up once per query.
class RowReader
{
public:
    qint32 state(const Database::Row &row)
    {
        if (m_fileName == -2)
            locate(row);
        return qint32(row.integer(m_state));
    }

    VRDTaskFileItemPtr item(const Database::Row &row)
    {
        const qint32 rowState = state(row);
        auto item = std::make_shared<VRDTaskFileItem>(row.text(m_fileName), row.text(m_filePath),
                                                      row.text(m_finishPath), shared(m_lastTaskId, row.text(m_taskId)),
                                                      shared(m_lastUserId, row.text(m_userId)), QJsonObject(),
                                                      row.integer(m_formal) != 0);
        // Parsed when asked for (at upload): a long queue keeps only the text.
        item->setDataJsonData(row.blob(m_dataJson));
        item->setCount(qint32(row.integer(m_count)));
        if (!row.isNull(m_lastDate))
            item->setLastDate(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(row.real(m_lastDate) * 1000.0))));
        item->setState(rowState);
        if (!row.isNull(m_fileSize))
            item->setReadFileSize(quint64(row.integer(m_fileSize)));
        item->setBlobUrl(row.text(m_blobUrl));
        if (m_rowId >= 0)
            item->setTableRow(row.integer(m_rowId));
        return item;
    }

private:
    // Rows of one task and account follow each other: their ids share one string.
    static QString shared(QString &last, const QString &text)
    {
        if (text != last)
            last = text;
        return last;
    }

    void locate(const Database::Row &row)
    {
        m_fileName = row.columnIndex("fileName");
        m_filePath = row.columnIndex("filePath");
        m_finishPath = row.columnIndex("finishPath");
        m_dataJson = row.columnIndex("dataJson");
        m_userId = row.columnIndex("userId");
        m_state = row.columnIndex("state");
        m_formal = row.columnIndex("formal");
        m_taskId = row.columnIndex("taskId");
        m_count = row.columnIndex("count");
        m_blobUrl = row.columnIndex("blobUrl");
        m_lastDate = row.columnIndex("lastDate");
        m_fileSize = row.columnIndex("fileSize");
        m_rowId = row.columnIndex("rowid");
    }

    int m_fileName = -2, m_filePath = -1, m_finishPath = -1, m_dataJson = -1, m_userId = -1, m_state = -1,
        m_formal = -1, m_taskId = -1, m_count = -1, m_blobUrl = -1, m_lastDate = -1, m_fileSize = -1, m_rowId = -1;
    QString m_lastTaskId, m_lastUserId;
};

int indexOfEqual(const VRDTaskFileItemList &list, const VRDTaskFileItem &item)
{
    const QString name = item.fileName();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->hasFileName(name))
            return i;
    }
    return -1;
}

void removeEqual(VRDTaskFileItemList &list, const VRDTaskFileItem &item)
{
    const int i = indexOfEqual(list, item);
    if (i >= 0)
        list.removeAt(i);
}

void moveToEnd(VRDTaskFileItemList &list, const VRDTaskFileItemPtr &item)
{
    removeEqual(list, *item);
    list.append(item);
}

} // namespace

struct VRDTaskFileManager::DelegateBox
{
    QMutex mutex;
    VRDTaskFileManagerDelegate *delegate = nullptr;

    VRDTaskFileManagerDelegate *get()
    {
        QMutexLocker lock(&mutex);
        return delegate;
    }
};

VRDTaskFileManager &VRDTaskFileManager::sharedManager()
{
    // Never destroyed: threads still running while the process exits (a capture finishing in
    // the background) may add to it after main has returned.
    static VRDTaskFileManager *manager = new VRDTaskFileManager;
    return *manager;
}

VRDTaskFileManager::VRDTaskFileManager()
    : m_delegate(std::make_shared<DelegateBox>())
{
    if (initDatabase())
        initTaskFileItems();
    savePlistToDatabase();
    registerUploadingObserver();
}

VRDTaskFileManager::~VRDTaskFileManager()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString VRDTaskFileManager::databasePath()
{
    return VRDUserManager::sharedManager().dbPath();
}

bool VRDTaskFileManager::initDatabase()
{
    m_queue = std::make_unique<DatabaseQueue>(databasePath());
    if (!m_queue->isOpen()) {
        VRDLogError(dbError("create table", m_queue->openError()));
        return false;
    }
    if (!m_queue->setupError().isEmpty())
        VRDLogWarn(dbError("open", m_queue->setupError()));
    QStringList errors;
    bool created = false;
    m_queue->inDatabase([&](Database &db) {
        created = db.prepareTable(QStringLiteral("t_taskfile"), kCreateTable, {{"fileSize", kAddFileSize}}, &errors);
    });
    for (const QString &e : std::as_const(errors))
        VRDLogError(e);
    return created;
}

VRDTaskFileItemList VRDTaskFileManager::selectItems(const char *statement, const QVariantList &args,
                                                    const std::function<bool(qint32)> &wantState) const
{
    VRDTaskFileItemList items;
    bool ok = false;
    QString error;
    m_queue->inDatabase([&](Database &db) {
        RowReader reader;
        // Only the wanted rows become items: finished ones pile up in a long-used table.
        ok = db.executeQuery(sql(statement), args, [&](const Database::Row &row) {
            if (wantState(reader.state(row)))
                items.append(reader.item(row));
        });
        if (!ok)
            error = db.lastErrorMessage();
    });
    if (!ok)
        VRDLogError(dbError("select", error.isEmpty() ? m_queue->openError() : error));
    return items;
}

bool VRDTaskFileManager::write(const char *statement, const QVariantList &args, const char *what,
                               const std::function<void()> &applyToLists)
{
    bool ok = false;
    QString error;
    m_queue->inDatabase([&](Database &db) {
        ok = db.executeUpdate(sql(statement), args);
        if (!ok) {
            error = db.lastErrorMessage();
            return;
        }
        // Still under the queue: the lists change in the order the rows did.
        QMutexLocker lock(&m_listMutex);
        applyToLists();
    });
    if (!ok)
        VRDLogError(dbError(what, error.isEmpty() ? m_queue->openError() : error));
    return ok;
}

void VRDTaskFileManager::initTaskFileItems()
{
    const VRDTaskFileItemList items
        = selectItems(kSelectAll, {}, [](qint32 state) { return state != VRDTaskFileStateDone; });
    QMutexLocker lock(&m_listMutex);
    m_uploadingArray = items;
    for (const VRDTaskFileItemPtr &item : items) {
        const qint32 state = item->state();
        if (state == VRDTaskFileStateGivenUp)
            m_uploadFieldArray.append(item);
        else
            m_uploadWaitingArray.append(item);
    }
}

void VRDTaskFileManager::savePlistToDatabase()
{
    QDir folder(Paths::documents() + QStringLiteral("/NeedUpload"));
    if (!folder.exists())
        return;
    bool failed = false;
    const QStringList entries
        = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        const QString path = folder.filePath(entry);
        bool isPlist = false;
        QJsonObject record
            = QJsonObject::fromVariantMap(PropertyList::readDictionary(path, &isPlist));
        if (!isPlist) {
            QFile file(path);
            const QJsonValue json = file.open(QIODevice::ReadOnly)
                ? HVJSONKit::hv_objectFromJSONData(file.readAll())
                : QJsonValue(QJsonValue::Undefined);
            if (!json.isObject()) {
                // It may still describe a capture: kept aside rather than deleted with the folder.
                const QString aside = Paths::documents() + QStringLiteral("/.UnreadableUploadRecords");
                const bool kept = QDir().mkpath(aside) && QFile::rename(path, aside + QLatin1Char('/') + entry);
                VRDLogWarn(QStringLiteral("unreadable upload record %1%2").arg(entry, kept ? " kept aside" : ""));
                failed = failed || !kept;
                continue;
            }
            record = json.toObject();
        }
        if (addFileItem(std::make_shared<VRDTaskFileItem>(record)))
            QFile::remove(path);
        else
            failed = true;
    }
    if (!failed)
        folder.removeRecursively();
}

void VRDTaskFileManager::registerUploadingObserver()
{
    NotificationCenter::defaultCenter().addObserver(
        this, kUploadProgress,
        [this](const Notification &note) { fileUploadProgressChanged(note.userInfo); });
}

bool VRDTaskFileManager::addFileItem(const VRDTaskFileItemPtr &item)
{
    return addFileItem(item, {}, {});
}

bool VRDTaskFileManager::addFileItem(const VRDTaskFileItemPtr &item, const std::function<bool()> &putInPlace,
                                     const std::function<void()> &putBack, const std::function<void()> &queued)
{
    if (!item)
        return false;
    const QString fileName = item->fileName();
    const QString userId = item->userId();
    const QString taskId = item->taskId();
    // These name files and folders on the disk later on.
    for (const QString &id : {fileName, userId, taskId}) {
        if (!Paths::isSafeComponent(id)) {
            VRDLogError(QStringLiteral("insert t_taskfile refused: bad name or id in \"%1\"")
                            .arg(fileName));
            return false;
        }
    }
    const QByteArray dataJson = HVJSONKit::hv_JSONData(item->dataJson());
    bool placed = true;
    bool ok = false;
    QString error;
    m_queue->inDatabase([&](Database &db) {
        if (putInPlace && !putInPlace()) {
            placed = false;
            return;
        }
        // The size of the file in place now, which the record stands for.
        const quint64 size = item->fileSize();
        item->setReadFileSize(size);
        ok = db.executeUpdate(sql(kInsert), {fileName, textOrNull(item->filePath()), textOrNull(item->finishPath()),
                                             dataJson, userId, taskId, qint64(size)});
        if (!ok) {
            error = db.lastErrorMessage();
            if (putBack)
                putBack();
            return;
        }
        if (queued)
            queued();
        QMutexLocker lock(&m_listMutex);
        moveToEnd(m_uploadingArray, item);
        moveToEnd(item->state() == VRDTaskFileStateGivenUp ? m_uploadFieldArray : m_uploadWaitingArray, item);
    });
    if (!placed)
        return false; // the caller says why
    if (!ok) {
        VRDLogError(dbError("insert", error.isEmpty() ? m_queue->openError() : error));
        return false;
    }
    NotificationCenter::defaultCenter().post(kNeedRegetMyTaskList);
    return true;
}

std::optional<bool> VRDTaskFileManager::hasFileItem(const QString &fileName)
{
    static const char select[] = "SELECT 1 FROM t_taskfile WHERE \"fileName\" = ?";
    bool ok = false;
    bool has = false;
    QString error;
    m_queue->inDatabase([&](Database &db) {
        ok = db.executeQuery(sql(select), {fileName}, [&has](const Database::Row &) { has = true; });
        if (!ok)
            error = db.lastErrorMessage();
    });
    if (!ok) {
        VRDLogError(dbError("select", error.isEmpty() ? m_queue->openError() : error));
        return std::nullopt;
    }
    return has;
}

VRDTaskFileManager::Requeue VRDTaskFileManager::requeueFileItem(const QString &fileName,
                                                                const std::function<bool(bool)> &setRight)
{
    static const char select[] = "SELECT * FROM t_taskfile WHERE \"fileName\" = ?";
    static const char requeue[] = "UPDATE \"t_taskfile\" SET \"state\" = 0, \"count\" = 0, \"blobUrl\" = NULL, "
                                  "\"lastDate\" = NULL, \"fileSize\" = ? WHERE \"fileName\" = ?";
    Requeue outcome = Requeue::Failed;
    QString error;
    m_queue->inDatabase([&](Database &db) {
        VRDTaskFileItemPtr item;
        RowReader reader;
        if (!db.executeQuery(sql(select), {fileName}, [&](const Database::Row &row) { item = reader.item(row); })) {
            error = db.lastErrorMessage();
            return;
        }
        if (!setRight(bool(item)) || !item) {
            outcome = Requeue::Unchanged;
            return;
        }
        // Afresh: a new file under the name, whatever came of the one before it.
        item->setState(VRDTaskFileStateWaiting);
        item->setCount(0);
        item->setBlobUrl(QString());
        item->setLastDate(QDateTime());
        item->setTotalBytesWritten(0);
        const quint64 size = item->fileSize();
        item->setReadFileSize(size);
        if (!db.executeUpdate(sql(requeue), {qint64(size), fileName})) {
            error = db.lastErrorMessage();
            return;
        }
        // The new item stands for the row: an outcome meant for the one before lands nowhere.
        QMutexLocker lock(&m_listMutex);
        moveToEnd(m_uploadingArray, item);
        removeEqual(m_uploadFieldArray, *item);
        moveToEnd(m_uploadWaitingArray, item);
        outcome = Requeue::Requeued;
    });
    if (outcome == Requeue::Failed)
        VRDLogError(dbError("requeue", error.isEmpty() ? m_queue->openError() : error));
    if (outcome == Requeue::Requeued) {
        NotificationCenter::defaultCenter().post(kNeedRegetMyTaskList);
        notifyListsChanged();
    }
    return outcome;
}

bool VRDTaskFileManager::updateFileItem(const VRDTaskFileItemPtr &item)
{
    if (!item)
        return false;
    const qint32 state = item->state();
    const bool ok = write(kUpdate, updateValues(*item, state), "update", [&] { applyUpdateToLists(item, state); });
    if (!ok)
        return false;
    updated(state);
    return true;
}

VRDTaskFileManager::CurrentWrite VRDTaskFileManager::changeCurrentFileItem(
    const VRDTaskFileItemPtr &item, const std::function<bool(VRDTaskFileItem &)> &change)
{
    if (!item)
        return CurrentWrite::NotCurrent;
    CurrentWrite outcome = CurrentWrite::Failed;
    qint32 state = 0;
    QString error;
    m_queue->inDatabase([&](Database &db) {
        {
            QMutexLocker lock(&m_listMutex);
            if (!m_uploadingArray.contains(item)) {
                outcome = CurrentWrite::NotCurrent;
                return;
            }
        }
        if (!change(*item)) {
            outcome = CurrentWrite::Unchanged;
            return;
        }
        state = item->state();
        if (!db.executeUpdate(sql(kUpdate), updateValues(*item, state))) {
            error = db.lastErrorMessage();
            return;
        }
        QMutexLocker lock(&m_listMutex);
        applyUpdateToLists(item, state);
        outcome = CurrentWrite::Written;
    });
    if (outcome == CurrentWrite::Written)
        updated(state);
    else if (outcome == CurrentWrite::Failed)
        VRDLogError(dbError("update", error.isEmpty() ? m_queue->openError() : error));
    return outcome;
}

void VRDTaskFileManager::applyUpdateToLists(const VRDTaskFileItemPtr &item, qint32 state)
{
    if (state == VRDTaskFileStateDone) {
        removeFromLists(*item);
    } else if (state == VRDTaskFileStateWaiting || state == VRDTaskFileStateGivenUp) {
        // A file that failed goes to the back of the queue.
        moveToEnd(m_uploadingArray, item);
        removeEqual(m_uploadWaitingArray, *item);
        removeEqual(m_uploadFieldArray, *item);
        (state == VRDTaskFileStateGivenUp ? m_uploadFieldArray : m_uploadWaitingArray).append(item);
    }
}

void VRDTaskFileManager::updated(qint32 state)
{
    if (state == VRDTaskFileStateDone)
        NotificationCenter::defaultCenter().post(kNeedRegetMyTaskList);
    notifyListsChanged();
}

bool VRDTaskFileManager::removeFileItem(const VRDTaskFileItemPtr &item)
{
    if (!item)
        return false;
    const bool done = item->state() == VRDTaskFileStateDone;
    const bool ok = write(kDelete, {item->fileName()}, "delete", [&] {
        if (!done)
            removeFromLists(*item);
    });
    if (ok && done)
        NotificationCenter::defaultCenter().post(kNeedRegetMyTaskList);
    notifyListsChanged();
    return ok;
}

bool VRDTaskFileManager::removeUploadedFileItems(const VRDTaskFileItemList &items,
                                                 const std::function<void(const VRDTaskFileItemList &)> &beforeChunk)
{
    if (items.isEmpty())
        return true;
    bool ok = true;
    bool removed = false;
    QString error;
    // The copy of the write-ahead log into the database file, with syncs of its own, is made
    // every few chunks on a connection of the clear's own, outside the store's turn, while the
    // clear pauses: the store's own copy, made beside chunks that hardly pause, seldom finishes,
    // and the log would grow to the size at which a commit (a take's among them) copies it in
    // the store's turn. When such a copy cannot be made now, the store's own makes it later.
    std::unique_ptr<DatabaseQueue> copier;
    int chunks = 0;
    for (qsizetype from = 0; ok && from < items.size() && !SyncWait::applicationQuitting(); from += RemoveChunk) {
        const VRDTaskFileItemList chunk = items.mid(from, RemoveChunk);
        if (beforeChunk)
            beforeChunk(chunk);
        QList<QVariantList> rows;
        for (const VRDTaskFileItemPtr &item : chunk) {
            if (item->tableRow() > 0)
                rows.append({item->tableRow(), item->fileName()});
        }
        ok = false;
        // One turn of the queue per chunk: a write waiting meanwhile (a take being queued) goes
        // between two chunks rather than after the whole clear. The chunk's commit does not
        // wait for the disk: a removal lost to a power cut only lists a finished record again,
        // to be cleared again, and the take after it does not wait for this chunk's sync.
        m_queue->inDatabase([&](Database &db) {
            ok = db.executeUpdate(QStringLiteral("PRAGMA synchronous=NORMAL"))
                 && db.executeUpdate(QStringLiteral("BEGIN IMMEDIATE")) && db.executeUpdates(sql(kDeleteListed), rows)
                 && db.executeUpdate(QStringLiteral("COMMIT"));
            if (!ok) {
                error = db.lastErrorMessage();
                db.executeUpdate(QStringLiteral("ROLLBACK"));
            }
            // Every other write waits for the disk again.
            if (!db.executeUpdate(QStringLiteral("PRAGMA synchronous=FULL")) && ok) {
                ok = false;
                error = db.lastErrorMessage();
            }
        });
        removed = removed || ok;
        if (ok && ++chunks % kChunksPerLogCopy == 0) {
            if (!copier)
                copier = std::make_unique<DatabaseQueue>(m_queue->path());
            copier->inDatabase([](Database &db) { db.executeQuery(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")); });
        }
    }
    if (removed)
        NotificationCenter::defaultCenter().post(kNeedRegetMyTaskList);
    if (!ok)
        VRDLogError(dbError("delete", error.isEmpty() ? m_queue->openError() : error));
    notifyListsChanged();
    return ok;
}

void VRDTaskFileManager::removeFromLists(const VRDTaskFileItem &item)
{
    removeEqual(m_uploadingArray, item);
    removeEqual(m_uploadWaitingArray, item);
    removeEqual(m_uploadFieldArray, item);
}

VRDTaskFileItemList VRDTaskFileManager::uploadingItems() const
{
    QMutexLocker lock(&m_listMutex);
    return m_uploadingArray;
}

VRDTaskFileItemList VRDTaskFileManager::uploadWaitingItems() const
{
    QMutexLocker lock(&m_listMutex);
    return m_uploadWaitingArray;
}

VRDTaskFileItemList VRDTaskFileManager::uploadFieldItems() const
{
    QMutexLocker lock(&m_listMutex);
    return m_uploadFieldArray;
}

VRDTaskFileItemList VRDTaskFileManager::userHasUploadTaskFileItems() const
{
    const QString userId = VRDObject::currentUserId();
    if (userId.isEmpty())
        return {};
    // In pieces of a bounded range of rows, each its own turn of the queue: a take queued
    // meanwhile waits for one piece, not for a read of the whole table. Rows added after the
    // first piece lie past the last row read then and wait for the next listing.
    qint64 lastRow = 0;
    bool ok = false;
    QString error;
    m_queue->inDatabase([&](Database &db) {
        ok = db.executeQuery(sql(kLastRow), {}, [&](const Database::Row &row) { lastRow = row.integer(0); });
        if (!ok)
            error = db.lastErrorMessage();
    });
    VRDTaskFileItemList items;
    RowReader reader;
    int mine = -1, rowId = -1;
    qint64 after = 0;
    for (qint64 read = ListPiece; ok && read == ListPiece && after < lastRow;) {
        read = 0;
        ok = false;
        m_queue->inDatabase([&](Database &db) {
            const QVariantList args{userId, after, lastRow, ListPiece};
            ok = db.executeQuery(sql(kSelectPiece), args, [&](const Database::Row &row) {
                if (mine < 0) {
                    mine = row.columnIndex("mine");
                    rowId = row.columnIndex("rowid");
                }
                ++read;
                after = row.integer(rowId);
                if (row.integer(mine) != 0 && reader.state(row) == VRDTaskFileStateDone)
                    items.append(reader.item(row));
            });
            if (!ok)
                error = db.lastErrorMessage();
        });
    }
    if (!ok)
        VRDLogError(dbError("select", error.isEmpty() ? m_queue->openError() : error));
    return items;
}

VRDTaskFileManagerDelegate *VRDTaskFileManager::delegate() const
{
    return m_delegate->get();
}

void VRDTaskFileManager::setDelegate(VRDTaskFileManagerDelegate *delegate)
{
    QMutexLocker lock(&m_delegate->mutex);
    m_delegate->delegate = delegate;
}

void VRDTaskFileManager::notifyListsChanged()
{
    callDelegate([](VRDTaskFileManagerDelegate *d) { d->taskFileUploadingItemsDidChange(); });
}

void VRDTaskFileManager::callDelegate(const std::function<void(VRDTaskFileManagerDelegate *)> &call)
{
    // The delegate is a screen that goes away on the main thread: only there is it safe to call.
    if (Dispatch::isMainThread()) {
        if (VRDTaskFileManagerDelegate *d = delegate())
            call(d);
        return;
    }
    Dispatch::async_main([box = std::weak_ptr<DelegateBox>(m_delegate), call] {
        if (const auto strong = box.lock()) {
            if (VRDTaskFileManagerDelegate *d = strong->get())
                call(d);
        }
    });
}

void VRDTaskFileManager::fileUploadProgressChanged(const QVariantMap &userInfo)
{
    const QString name = userInfo.value(QStringLiteral("path")).toString().section(QLatin1Char('/'), -1);
    const quint64 written = userInfo.value(QStringLiteral("totalBytesWritten")).toULongLong();
    const quint64 expected = userInfo.value(QStringLiteral("totalBytesExpectedToWrite")).toULongLong();
    if (name.endsWith(QLatin1String(".log")) || name.endsWith(QLatin1String(".metadata"))
        || !name.contains(QLatin1Char('.')))
        return;
    const QString stem = name.left(name.lastIndexOf(QLatin1Char('.')));
    const double fraction = expected ? double(written) / double(expected) : 0.0;
    {
        QMutexLocker lock(&m_throttleMutex);
        if (stem == m_lastStem && std::fabs(fraction - m_lastFraction) < 0.02)
            return;
        m_lastStem = stem;
        m_lastFraction = fraction;
    }

    VRDTaskFileItemPtr match;
    {
        QMutexLocker lock(&m_listMutex);
        for (const VRDTaskFileItemPtr &item : std::as_const(m_uploadingArray)) {
            const QString fileName = item->fileName();
            // The whole stem: "12_5_1" is not the start of "12_5_10.wav".
            if (fileName == stem || fileName.startsWith(stem + QLatin1Char('.'))) {
                item->setProgressBytes(written, expected);
                match = item;
                break;
            }
        }
    }
    if (match)
        callDelegate([match](VRDTaskFileManagerDelegate *d) { d->taskFileItemDidChangeProgress(match); });
}
