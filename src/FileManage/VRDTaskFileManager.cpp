#include "VRDTaskFileManager.h"

#include "Dispatch.h"
#include "HVJSONKit.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"
#include "VRDLog.h"
#include "VRDObject.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutexLocker>

#include <sqlite3.h>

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
const char kSelectAll[] = "SELECT * FROM t_taskfile ORDER BY lastDate IS NULL DESC,lastDate ASC";
const char kSelectUser[] = "SELECT * FROM t_taskfile WHERE \"userId\" = ?";

const QString kNeedRegetMyTaskList = QStringLiteral("VRDNeedRegetMyTaskList");
const QString kUploadProgress = QStringLiteral("WACloudFileUploadProgressNotification");

// One prepared statement; values are always bound, never pasted into the SQL.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool isValid() const { return m_stmt; }

    // A null QVariant (or a null text) binds NULL.
    bool bind(const QVariantList &values)
    {
        if (!m_stmt)
            return false;
        int i = 1;
        for (const QVariant &v : values) {
            int rc;
            if (v.isNull() || !v.isValid()) {
                rc = sqlite3_bind_null(m_stmt, i);
            } else if (v.typeId() == QMetaType::QByteArray) {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(m_stmt, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::Double) {
                rc = sqlite3_bind_double(m_stmt, i, v.toDouble());
            } else if (v.typeId() == QMetaType::QString) {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, i, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            } else {
                rc = sqlite3_bind_int64(m_stmt, i, v.toLongLong());
            }
            if (rc != SQLITE_OK)
                return false;
            ++i;
        }
        return true;
    }

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }

    int columnIndex(const char *name) const
    {
        const int n = sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i) {
            if (qstrcmp(sqlite3_column_name(m_stmt, i), name) == 0)
                return i;
        }
        return -1;
    }
    bool isNull(int col) const { return col < 0 || sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    QString text(int col) const
    {
        if (isNull(col))
            return QString();
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col)),
                                 sqlite3_column_bytes(m_stmt, col));
    }
    QByteArray blob(int col) const
    {
        if (isNull(col))
            return QByteArray();
        const void *data = sqlite3_column_blob(m_stmt, col);
        return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_stmt, col));
    }
    qint64 integer(int col) const { return isNull(col) ? 0 : sqlite3_column_int64(m_stmt, col); }
    double real(int col) const { return isNull(col) ? 0 : sqlite3_column_double(m_stmt, col); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Runs one statement that returns no rows; logs and returns false on failure.
bool execute(sqlite3 *db, const char *sql, const QVariantList &values, const char *what)
{
    Statement st(db, sql);
    const bool ok = st.bind(values) && st.step() == SQLITE_DONE;
    if (!ok)
        VRDLogError(QStringLiteral("%1 t_taskfile error:%2")
                        .arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
    return ok;
}

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant dateOrNull(const QDateTime &date)
{
    return date.isValid() ? QVariant(double(date.toMSecsSinceEpoch()) / 1000.0) : QVariant();
}

int indexOfEqual(const VRDTaskFileItemList &list, const VRDTaskFileItem &item)
{
    const QString name = item.fileName();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->fileName() == name)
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
    static VRDTaskFileManager manager;
    return manager;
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
    QMutexLocker lock(&m_dbMutex);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

QString VRDTaskFileManager::databasePath()
{
    return Paths::documents() + QStringLiteral("/.Users.sqlite");
}

bool VRDTaskFileManager::initDatabase()
{
    QMutexLocker lock(&m_dbMutex);
    if (sqlite3_open_v2(databasePath().toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        VRDLogError(QStringLiteral("create table t_taskfile error:%1")
                        .arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        return false;
    }
    // The account store writes the same file through its own connection.
    sqlite3_busy_timeout(m_db, 10000);

    if (sqlite3_exec(m_db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
        VRDLogError(QStringLiteral("create table t_taskfile error:%1")
                        .arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
        return false;
    }
    bool hasFileSize = false;
    {
        Statement info(m_db, "PRAGMA table_info(t_taskfile)");
        while (info.step() == SQLITE_ROW) {
            if (info.text(1) == QLatin1String("fileSize"))
                hasFileSize = true;
        }
    }
    if (!hasFileSize && sqlite3_exec(m_db, kAddFileSize, nullptr, nullptr, nullptr) != SQLITE_OK) {
        VRDLogError(QStringLiteral("alter table t_taskfile add column fileSize error:%1")
                        .arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
    }
    return true;
}

VRDTaskFileItemList VRDTaskFileManager::selectItems(const char *sql, const QString &userId) const
{
    VRDTaskFileItemList items;
    QMutexLocker lock(&m_dbMutex);
    if (!m_db)
        return items;
    Statement st(m_db, sql);
    if (!userId.isNull())
        st.bind({userId});
    const int cFileName = st.columnIndex("fileName"), cFilePath = st.columnIndex("filePath"),
              cFinishPath = st.columnIndex("finishPath"), cTaskId = st.columnIndex("taskId"),
              cUserId = st.columnIndex("userId"), cDataJson = st.columnIndex("dataJson"),
              cFormal = st.columnIndex("formal"), cCount = st.columnIndex("count"),
              cLastDate = st.columnIndex("lastDate"), cState = st.columnIndex("state"),
              cFileSize = st.columnIndex("fileSize"), cBlobUrl = st.columnIndex("blobUrl");
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        const QJsonObject dataJson
            = HVJSONKit::hv_objectFromJSONData(st.blob(cDataJson)).toObject();
        auto item = std::make_shared<VRDTaskFileItem>(st.text(cFileName), st.text(cFilePath),
                                                      st.text(cFinishPath), st.text(cTaskId),
                                                      st.text(cUserId), dataJson,
                                                      st.integer(cFormal) != 0);
        item->setCount(qint32(st.integer(cCount)));
        if (!st.isNull(cLastDate))
            item->setLastDate(
                QDateTime::fromMSecsSinceEpoch(qint64(std::llround(st.real(cLastDate) * 1000.0))));
        item->setState(qint32(st.integer(cState)));
        if (!st.isNull(cFileSize))
            item->setReadFileSize(quint64(st.integer(cFileSize)));
        item->setBlobUrl(st.text(cBlobUrl));
        items.append(item);
    }
    if (rc != SQLITE_DONE)
        VRDLogError(QStringLiteral("select t_taskfile error:%1")
                        .arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
    return items;
}

void VRDTaskFileManager::initTaskFileItems()
{
    const VRDTaskFileItemList items = selectItems(kSelectAll, QString());
    QMutexLocker lock(&m_listMutex);
    for (const VRDTaskFileItemPtr &item : items) {
        const qint32 state = item->state();
        if (state == VRDTaskFileStateDone)
            continue;
        m_uploadingArray.append(item);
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
                VRDLogWarn(QStringLiteral("unreadable upload record %1").arg(entry));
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
    const quint64 size = item->fileSize();
    {
        QMutexLocker dbLock(&m_dbMutex);
        const bool ok = m_db
            && execute(m_db, kInsert,
                       {fileName, textOrNull(item->filePath()), textOrNull(item->finishPath()),
                        HVJSONKit::hv_JSONData(item->dataJson()), userId, taskId,
                        qint64(size)},
                       "insert");
        item->setReadFileSize(size);
        if (!ok)
            return false;
        QMutexLocker listLock(&m_listMutex);
        moveToEnd(m_uploadingArray, item);
        if (item->state() == VRDTaskFileStateGivenUp)
            moveToEnd(m_uploadFieldArray, item);
        else
            moveToEnd(m_uploadWaitingArray, item);
    }
    NotificationCenter::defaultCenter().post(kNeedRegetMyTaskList);
    return true;
}

bool VRDTaskFileManager::updateFileItem(const VRDTaskFileItemPtr &item)
{
    if (!item)
        return false;
    const qint32 state = item->state();
    {
        QMutexLocker dbLock(&m_dbMutex);
        if (!m_db
            || !execute(m_db, kUpdate,
                        {state, dateOrNull(item->lastDate()), item->count(),
                         textOrNull(item->blobUrl()), item->fileName()},
                        "update"))
            return false;
        QMutexLocker listLock(&m_listMutex);
        if (state == VRDTaskFileStateDone) {
            removeEqual(m_uploadingArray, *item);
            removeEqual(m_uploadWaitingArray, *item);
            removeEqual(m_uploadFieldArray, *item);
        } else if (state == VRDTaskFileStateWaiting || state == VRDTaskFileStateGivenUp) {
            // A file that failed goes to the back of the queue.
            moveToEnd(m_uploadingArray, item);
            removeEqual(m_uploadWaitingArray, *item);
            removeEqual(m_uploadFieldArray, *item);
            (state == VRDTaskFileStateGivenUp ? m_uploadFieldArray : m_uploadWaitingArray)
                .append(item);
        }
    }
    if (state == VRDTaskFileStateDone)
        NotificationCenter::defaultCenter().post(kNeedRegetMyTaskList);
    notifyListsChanged();
    return true;
}

bool VRDTaskFileManager::removeFileItem(const VRDTaskFileItemPtr &item)
{
    if (!item)
        return false;
    bool ok;
    const bool done = item->state() == VRDTaskFileStateDone;
    {
        QMutexLocker dbLock(&m_dbMutex);
        ok = m_db && execute(m_db, kDelete, {item->fileName()}, "delete");
        if (ok && !done) {
            QMutexLocker listLock(&m_listMutex);
            removeEqual(m_uploadingArray, *item);
            removeEqual(m_uploadWaitingArray, *item);
            removeEqual(m_uploadFieldArray, *item);
        }
    }
    if (ok && done)
        NotificationCenter::defaultCenter().post(kNeedRegetMyTaskList);
    notifyListsChanged();
    return ok;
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
    VRDTaskFileItemList done = selectItems(kSelectUser, userId);
    done.removeIf([](const VRDTaskFileItemPtr &i) { return i->state() != VRDTaskFileStateDone; });
    return done;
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
    if (VRDTaskFileManagerDelegate *d = delegate())
        d->taskFileUploadingItemsDidChange();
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
    if (!match)
        return;
    if (Dispatch::isMainThread()) {
        if (VRDTaskFileManagerDelegate *d = delegate())
            d->taskFileItemDidChangeProgress(match);
        return;
    }
    // Reports of cached blocks come on the uploading thread; the screen wants the main one.
    Dispatch::async_main([box = std::weak_ptr<DelegateBox>(m_delegate), match] {
        if (const auto strong = box.lock()) {
            if (VRDTaskFileManagerDelegate *d = strong->get())
                d->taskFileItemDidChangeProgress(match);
        }
    });
}
