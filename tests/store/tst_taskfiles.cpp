#include "Dispatch.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "PropertyList.h"
#include "TestSupport.h"
#include "VRDTaskFileManager.h"
#include "VRDUserManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace {

const char kOldCreate[] =
    "CREATE TABLE  IF NOT EXISTS \"t_taskfile\" (\"fileName\" TEXT PRIMARY KEY ,\"filePath\" TEXT "
    ",\"finishPath\" TEXT ,\"dataJson\" BLOB,\"userId\" TEXT NOT NULL ,\"state\" INTEGER NOT NULL  "
    "DEFAULT (0) ,\"formal\" BOOL NOT NULL  DEFAULT (1) ,\"taskId\" TEXT NOT NULL  DEFAULT (0) "
    ",\"count\" INTEGER NOT NULL  DEFAULT (0) ,\"blobUrl\" TEXT ,\"remark\" TEXT ,\"lastDate\" "
    "DATETIME )";

// Direct access to the table, through a connection of the test's own.
class Db
{
public:
    Db() { sqlite3_open(VRDTaskFileManager::databasePath().toUtf8().constData(), &m_db); }
    ~Db() { sqlite3_close(m_db); }
    void exec(const QString &sql)
    {
        char *err = nullptr;
        QVERIFY2(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) == SQLITE_OK,
                 err);
    }
    // Column values of one row as text ("NULL" for NULL), empty when there is no such row.
    QStringList row(const QString &fileName, const QString &columns)
    {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        const QByteArray sql
            = QStringLiteral("SELECT %1 FROM t_taskfile WHERE fileName = ?").arg(columns).toUtf8();
        sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr);
        const QByteArray name = fileName.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                out << (sqlite3_column_type(st, i) == SQLITE_NULL
                            ? QStringLiteral("NULL")
                            : QString::fromUtf8(
                                reinterpret_cast<const char *>(sqlite3_column_text(st, i))));
            }
        }
        sqlite3_finalize(st);
        return out;
    }
    int count()
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT COUNT(*) FROM t_taskfile", -1, &st, nullptr);
        sqlite3_step(st);
        const int n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return n;
    }

private:
    sqlite3 *m_db = nullptr;
};

QStringList names(const VRDTaskFileItemList &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i->fileName();
    return out;
}

// An item of "<user>_<task>_<n>.wav" in the task folder; the file is written when asked.
VRDTaskFileItemPtr makeItem(const QString &name, bool writeFile = false)
{
    const QString task = name.section(QLatin1Char('_'), 1, 1);
    const QString path = QStringLiteral("~/Documents/%1/%2").arg(task, name);
    if (writeFile) {
        QDir().mkpath(Paths::documents() + QLatin1Char('/') + task);
        QFile f(Paths::expandTilde(path));
        f.open(QIODevice::WriteOnly);
        f.write("0123456789");
    }
    return std::make_shared<VRDTaskFileItem>(name, path, path + QStringLiteral(".uploaded"),
                                             QJsonObject{{QStringLiteral("k"), 1}}, true);
}

// Counts the syncs SQLite asks of the disk, for every connection opened while it is installed,
// and slows the reads made on a chosen thread: it stands in front of the default file system
// and passes everything else through.
class SyncCounter
{
public:
    SyncCounter()
    {
        s_real = sqlite3_vfs_find(nullptr);
        s_vfs = *s_real;
        s_vfs.zName = "sync-counter";
        s_vfs.szOsFile = int(sizeof(File)) + s_real->szOsFile;
        s_vfs.xOpen = open;
        s_syncs = 0;
        s_dbPageWrites = 0;
        sqlite3_vfs_register(&s_vfs, 1);
    }
    ~SyncCounter()
    {
        sqlite3_vfs_register(s_real, 1);
        sqlite3_vfs_unregister(&s_vfs);
    }
    int syncs() const { return s_syncs; }
    // Syncs of a database file itself, not of its log: the log being copied into it.
    static int databaseSyncs() { return s_dbSyncs; }
    static int databaseSyncsOnThisThread() { return t_dbSyncs; }
    // Writes into a database file itself: in the log's mode only its copy writes there, a page
    // at a time.
    static int databasePageWrites() { return s_dbPageWrites; }
    // Every read SQLite makes on the calling thread from now on takes this much longer.
    static void slowReadsOnThisThread(int microseconds) { t_readDelayUs = microseconds; }
    static int slowedReads() { return s_slowedReads; }

private:
    struct File
    {
        sqlite3_file base;
        sqlite3_file *real;
        bool database;
    };
    static sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
    {
        auto *file = reinterpret_cast<File *>(f);
        file->real = reinterpret_cast<sqlite3_file *>(file + 1);
        file->database = flags & SQLITE_OPEN_MAIN_DB;
        const int rc = s_real->xOpen(s_real, name, file->real, flags, outFlags);
        if (!file->real->pMethods) {
            file->base.pMethods = nullptr;
            return rc;
        }
        static sqlite3_io_methods methods = [] {
            sqlite3_io_methods m{};
            m.xClose = [](sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); };
            m.xRead = [](sqlite3_file *f, void *b, int n, sqlite3_int64 o) {
                if (t_readDelayUs > 0) {
                    QThread::usleep(t_readDelayUs);
                    ++s_slowedReads;
                }
                return real(f)->pMethods->xRead(real(f), b, n, o);
            };
            m.xWrite = [](sqlite3_file *f, const void *b, int n, sqlite3_int64 o) {
                if (reinterpret_cast<File *>(f)->database)
                    ++s_dbPageWrites;
                return real(f)->pMethods->xWrite(real(f), b, n, o);
            };
            m.xTruncate = [](sqlite3_file *f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
            m.xSync = [](sqlite3_file *f, int flags) {
                ++s_syncs;
                if (reinterpret_cast<File *>(f)->database) {
                    ++s_dbSyncs;
                    ++t_dbSyncs;
                }
                return real(f)->pMethods->xSync(real(f), flags);
            };
            m.xFileSize = [](sqlite3_file *f, sqlite3_int64 *n) { return real(f)->pMethods->xFileSize(real(f), n); };
            m.xLock = [](sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); };
            m.xUnlock = [](sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
            m.xCheckReservedLock = [](sqlite3_file *f, int *r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); };
            m.xFileControl = [](sqlite3_file *f, int op, void *a) { return real(f)->pMethods->xFileControl(real(f), op, a); };
            m.xSectorSize = [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); };
            m.xDeviceCharacteristics = [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
            m.xShmMap = [](sqlite3_file *f, int i, int n, int e, void volatile **p) { return real(f)->pMethods->xShmMap(real(f), i, n, e, p); };
            m.xShmLock = [](sqlite3_file *f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); };
            m.xShmBarrier = [](sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); };
            m.xShmUnmap = [](sqlite3_file *f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); };
            m.xFetch = [](sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return real(f)->pMethods->xFetch(real(f), o, n, p); };
            m.xUnfetch = [](sqlite3_file *f, sqlite3_int64 o, void *p) { return real(f)->pMethods->xUnfetch(real(f), o, p); };
            m.iVersion = 3;
            return m;
        }();
        // The same calls as the real file offers, no more.
        methods.iVersion = file->real->pMethods->iVersion;
        file->base.pMethods = &methods;
        return rc;
    }

    static inline sqlite3_vfs *s_real = nullptr;
    static inline sqlite3_vfs s_vfs{};
    static inline std::atomic<int> s_syncs{0};
    static inline std::atomic<int> s_slowedReads{0};
    static inline std::atomic<int> s_dbSyncs{0};
    static inline std::atomic<int> s_dbPageWrites{0};
    static inline thread_local int t_dbSyncs = 0;
    static inline thread_local int t_readDelayUs = 0;
};

class NoteCounter
{
public:
    NoteCounter()
    {
        NotificationCenter::defaultCenter().addObserver(
            this, QStringLiteral("VRDNeedRegetMyTaskList"), [this](const Notification &) { ++count; });
    }
    ~NoteCounter() { NotificationCenter::defaultCenter().removeObserver(this); }
    std::atomic<int> count{0};
};

class Recorder : public VRDTaskFileManagerDelegate
{
public:
    void taskFileItemDidChangeProgress(const std::shared_ptr<VRDTaskFileItem> &item) override
    {
        QMutexLocker lock(&mutex);
        progress << QStringLiteral("%1@%2").arg(item->fileName()).arg(item->progress());
        allOnMain = allOnMain && Dispatch::isMainThread();
    }
    void taskFileUploadingItemsDidChange() override
    {
        QMutexLocker lock(&mutex);
        allOnMain = allOnMain && Dispatch::isMainThread();
        ++listChanges;
    }

    QMutex mutex;
    QStringList progress;
    bool allOnMain = true;
    std::atomic<int> listChanges{0};
};

void postProgress(const QString &path, quint64 written, quint64 expected)
{
    NotificationCenter::defaultCenter().post(
        QStringLiteral("WACloudFileUploadProgressNotification"),
        {{QStringLiteral("path"), path},
         {QStringLiteral("totalBytesWritten"), written},
         {QStringLiteral("totalBytesExpectedToWrite"), expected}});
}

} // namespace

class TestTaskFiles : public QObject
{
    Q_OBJECT

private slots:
    void startUpFromTable();
    void addStoresRowAndQueues();
    void addReplacesRow();
    void addPlacesBookkeepingOnceQueued_data();
    void addPlacesBookkeepingOnceQueued();
    void addRefusesMissingOrBadIds_data();
    void addRefusesMissingOrBadIds();
    void update_data();
    void update();
    void remove_data();
    void remove();
    void progressRelay();
    void progressFromWorkerThreadReachesMainThread();
    void listChangeFromWorkerThreadReachesMainThread();
    void needUploadMigration_data();
    void needUploadMigration();
    void concurrentUse();
    void finishedFilesOfCurrentUser();
    void oneSyncPerWrite();
    void removeUploadedInWholeChunks_data();
    void removeUploadedInWholeChunks();
    void removeKeepsCaptureSavedAgain();
    void listingLetsWritesIn();
    void takesLeaveTheLogCopyToAnotherThread_data();
    void takesLeaveTheLogCopyToAnotherThread();
};

void TestTaskFiles::startUpFromTable()
{
    TestHome home;
    {
        // A table of the older layout (no fileSize column) with one row of each state.
        Db db;
        db.exec(QLatin1String(kOldCreate));
        db.exec(QStringLiteral(
            "INSERT INTO t_taskfile (fileName,filePath,finishPath,dataJson,userId,taskId,state,"
            "count,blobUrl,lastDate) VALUES "
            "('1_5_a.wav','~/Documents/5/1_5_a.wav','~/Documents/5/1_5_a.wav.uploaded',"
            "'{\"x\":1}','1','5',0,1,NULL,200.5),"
            "('1_5_b.wav','~/Documents/5/1_5_b.wav','f',NULL,'1','5',2,0,'http://b/1',NULL),"
            "('1_5_c.wav','~/Documents/5/1_5_c.wav','f',NULL,'1','5',9,0,'http://b/2',50),"
            "('1_5_d.wav','~/Documents/5/1_5_d.wav','f',NULL,'1','5',10,6,NULL,100)"));
    }
    VRDTaskFileManager store;

    // Never-tried rows first, then the least recently tried.
    QCOMPARE(names(store.uploadingItems()),
             QStringList({"1_5_b.wav", "1_5_d.wav", "1_5_a.wav"}));
    QCOMPARE(names(store.uploadWaitingItems()), QStringList({"1_5_b.wav", "1_5_a.wav"}));
    QCOMPARE(names(store.uploadFieldItems()), QStringList({"1_5_d.wav"}));

    const auto a = store.uploadingItems().last();
    QCOMPARE(a->count(), 1);
    QCOMPARE(a->lastDate().toMSecsSinceEpoch(), 200500);
    QCOMPARE(a->dataJson().value("x").toInt(), 1);
    QCOMPARE(a->userId(), QStringLiteral("1"));
    QCOMPARE(a->taskId(), QStringLiteral("5"));
    QCOMPARE(a->readFileSize(), std::optional<quint64>(0)); // the migrated column's default
    QCOMPARE(store.uploadingItems().first()->blobUrl(), QStringLiteral("http://b/1"));
    QCOMPARE(store.uploadFieldItems().first()->state(), 10);

    // The migration added the column.
    QCOMPARE(Db().row("1_5_a.wav", "fileSize"), QStringList({"0"}));
}

void TestTaskFiles::addStoresRowAndQueues()
{
    TestHome home;
    VRDTaskFileManager store;
    NoteCounter notes;
    const auto item = makeItem("7_42_1.wav", true);

    QVERIFY(store.addFileItem(item));
    QCOMPARE(notes.count.load(), 1);
    QCOMPARE(item->readFileSize(), std::optional<quint64>(10));
    QCOMPARE(Db().row("7_42_1.wav", "filePath,finishPath,dataJson,userId,taskId,state,formal,"
                                    "count,blobUrl,lastDate,fileSize"),
             QStringList({"~/Documents/42/7_42_1.wav", "~/Documents/42/7_42_1.wav.uploaded",
                          "{\"k\":1}", "7", "42", "0", "1", "0", "NULL", "NULL", "10"}));
    QCOMPARE(store.uploadingItems(), VRDTaskFileItemList({item}));
    QCOMPARE(store.uploadWaitingItems(), VRDTaskFileItemList({item}));
    QVERIFY(store.uploadFieldItems().isEmpty());

    // A snapshot does not follow later changes, but shares the items.
    const auto snapshot = store.uploadingItems();
    QVERIFY(store.addFileItem(makeItem("7_42_2.wav")));
    QCOMPARE(snapshot.size(), 1);
    QCOMPARE(store.uploadingItems().size(), 2);

    // A missing file is still recorded, with size 0.
    QCOMPARE(Db().row("7_42_2.wav", "fileSize"), QStringList({"0"}));
}

void TestTaskFiles::addReplacesRow()
{
    TestHome home;
    VRDTaskFileManager store;
    const auto first = makeItem("7_42_1.wav");
    QVERIFY(store.addFileItem(first));
    QVERIFY(store.addFileItem(makeItem("7_42_2.wav")));
    first->setState(VRDTaskFileStateInCloud);
    first->setCount(3);
    first->setBlobUrl("http://blob/x");
    first->setLastDate(QDateTime::fromSecsSinceEpoch(1000));
    QVERIFY(store.updateFileItem(first));

    // Adding the same file again (a fresh item) resets the row and queues it once, at the end.
    const auto again = makeItem("7_42_1.wav");
    QVERIFY(store.addFileItem(again));
    QCOMPARE(Db().row("7_42_1.wav", "state,count,blobUrl,lastDate"),
             QStringList({"0", "0", "NULL", "NULL"}));
    QCOMPARE(Db().count(), 2);
    QCOMPARE(names(store.uploadingItems()), QStringList({"7_42_2.wav", "7_42_1.wav"}));
    QCOMPARE(store.uploadingItems().last(), again);
    QCOMPARE(names(store.uploadWaitingItems()), QStringList({"7_42_2.wav", "7_42_1.wav"}));
}

void TestTaskFiles::addPlacesBookkeepingOnceQueued_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("queued") << false;
    QTest::newRow("insert refused") << true;
}

// A capture's bookkeeping (its count, its frontier) is put in place in the store's turn once its
// insert is committed, and only then; whether the table holds the capture's record is asked of
// the table, a finished record too.
void TestTaskFiles::addPlacesBookkeepingOnceQueued()
{
    QFETCH(bool, refused);
    TestHome home;
    VRDTaskFileManager store;
    QCOMPARE(store.hasFileItem("7_42_1.wav"), std::optional<bool>(false));
    if (refused)
        Db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON t_taskfile "
                                 "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END"));
    bool committedFirst = false;
    int placed = 0;
    int putBack = 0;
    const bool queued = store.addFileItem(
        makeItem("7_42_1.wav"), [] { return true; }, [&putBack] { ++putBack; },
        [&] {
            committedFirst = Db().row("7_42_1.wav", "state") == QStringList({"0"});
            ++placed;
        });
    QCOMPARE(queued, !refused);
    QCOMPARE(placed, refused ? 0 : 1);
    QCOMPARE(putBack, refused ? 1 : 0);
    QCOMPARE(committedFirst, !refused);
    QCOMPARE(store.hasFileItem("7_42_1.wav"), std::optional<bool>(!refused));
    if (refused)
        return;
    const auto item = store.uploadingItems().first();
    item->setState(VRDTaskFileStateDone);
    QVERIFY(store.updateFileItem(item));
    QCOMPARE(store.hasFileItem("7_42_1.wav"), std::optional<bool>(true));
}

void TestTaskFiles::addRefusesMissingOrBadIds_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("taskId");
    QTest::addColumn<QString>("filePath");

    const QString path = QStringLiteral("~/Documents/42/7_42_1.wav");
    QTest::newRow("no user id") << QString() << "42" << path;
    QTest::newRow("no task id") << "7" << QString() << path;
    QTest::newRow("task id leaves the folder") << "7" << ".." << path;
    QTest::newRow("task id with slash") << "7" << "4/2" << path;
    QTest::newRow("user id with slash") << "a/7" << "42" << path;
    QTest::newRow("no file name") << "7" << "42" << QStringLiteral("~/Documents/42/");
}

void TestTaskFiles::addRefusesMissingOrBadIds()
{
    QFETCH(QString, userId);
    QFETCH(QString, taskId);
    QFETCH(QString, filePath);
    TestHome home;
    VRDTaskFileManager store;
    const auto kept = makeItem("7_42_0.wav");
    QVERIFY(store.addFileItem(kept));
    NoteCounter notes;

    const auto item = std::make_shared<VRDTaskFileItem>("x", filePath, filePath + ".uploaded",
                                                        taskId, userId, QJsonObject(), true);
    QVERIFY(!store.addFileItem(item));
    QCOMPARE(notes.count.load(), 0);
    QCOMPARE(Db().count(), 1);
    QCOMPARE(store.uploadingItems(), VRDTaskFileItemList({kept}));
    QCOMPARE(store.uploadWaitingItems(), VRDTaskFileItemList({kept}));
}

void TestTaskFiles::update_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("uploading");
    QTest::addColumn<QStringList>("waiting");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<int>("notes");

    // Starting lists: uploading a b c, waiting a b c; "a" is updated.
    QTest::newRow("0: back of the queue")
        << 0 << QStringList{"b", "c", "a"} << QStringList{"b", "c", "a"} << QStringList{} << 0;
    QTest::newRow("2: lists stay")
        << 2 << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"} << QStringList{} << 0;
    QTest::newRow("9: out of every list")
        << 9 << QStringList{"b", "c"} << QStringList{"b", "c"} << QStringList{} << 1;
    QTest::newRow("10: to the failed list")
        << 10 << QStringList{"b", "c", "a"} << QStringList{"b", "c"} << QStringList{"a"} << 0;
}

void TestTaskFiles::update()
{
    QFETCH(int, state);
    QFETCH(QStringList, uploading);
    QFETCH(QStringList, waiting);
    QFETCH(QStringList, failed);
    QFETCH(int, notes);
    TestHome home;
    VRDTaskFileManager store;
    Recorder delegate;
    store.setDelegate(&delegate);
    QMap<QString, VRDTaskFileItemPtr> items;
    for (const QString s : {"a", "b", "c"}) {
        items[s] = makeItem(QStringLiteral("7_42_%1").arg(s));
        QVERIFY(store.addFileItem(items[s]));
    }
    NoteCounter counter;

    const auto a = items["a"];
    a->setState(state);
    a->setCount(4);
    a->setLastDate(QDateTime::fromMSecsSinceEpoch(1234567));
    a->setBlobUrl(state == 0 ? QString() : QStringLiteral("http://blob/a"));
    QVERIFY(store.updateFileItem(a));

    auto shortNames = [](const VRDTaskFileItemList &list) {
        QStringList out;
        for (const auto &i : list)
            out << i->fileName().section('_', 2);
        return out;
    };
    QCOMPARE(shortNames(store.uploadingItems()), uploading);
    QCOMPARE(shortNames(store.uploadWaitingItems()), waiting);
    QCOMPARE(shortNames(store.uploadFieldItems()), failed);
    QCOMPARE(counter.count.load(), notes);
    QCOMPARE(delegate.listChanges.load(), 1);
    QCOMPARE(Db().row("7_42_a", "state,count,lastDate,blobUrl"),
             QStringList({QString::number(state), "4", "1234.567",
                          state == 0 ? "NULL" : "http://blob/a"}));

    // A fresh store reads the same lists back (the order of "a" follows its last date).
    store.setDelegate(nullptr);
    VRDTaskFileManager reread;
    QCOMPARE(shortNames(reread.uploadWaitingItems()).size(), waiting.size());
    QCOMPARE(shortNames(reread.uploadFieldItems()), failed);
}

void TestTaskFiles::remove_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("listed");
    QTest::newRow("done record") << 9 << 1 << 1;
    QTest::newRow("waiting record") << 0 << 0 << 1;
    QTest::newRow("given-up record") << 10 << 0 << 1;
}

void TestTaskFiles::remove()
{
    QFETCH(int, state);
    QFETCH(int, notes);
    QFETCH(int, listed);
    TestHome home;
    VRDTaskFileManager store;
    Recorder delegate;
    store.setDelegate(&delegate);
    const auto other = makeItem("7_42_2.wav");
    const auto item = makeItem("7_42_1.wav");
    QVERIFY(store.addFileItem(other));
    QVERIFY(store.addFileItem(item));
    item->setState(state);
    QVERIFY(store.updateFileItem(item));
    NoteCounter counter;
    delegate.listChanges = 0;

    QVERIFY(store.deleteFileItem(item));
    QCOMPARE(counter.count.load(), notes);
    QCOMPARE(delegate.listChanges.load(), 1);
    QVERIFY(Db().row("7_42_1.wav", "state").isEmpty());
    QCOMPARE(store.uploadingItems(), VRDTaskFileItemList({other}));
    QCOMPARE(store.uploadWaitingItems().size() + store.uploadFieldItems().size(), listed);
    store.setDelegate(nullptr);
}

void TestTaskFiles::progressRelay()
{
    TestHome home;
    VRDTaskFileManager store;
    Recorder delegate;
    store.setDelegate(&delegate);
    for (const QString name : {"7_42_10.wav", "7_42_1.wav", "7_43_1.wav.enc", "7_42_2.wav"})
        QVERIFY(store.addFileItem(makeItem(name)));

    const QString dir = Paths::documents() + QStringLiteral("/42/");
    postProgress(dir + "7_42_1.wav", 50, 100);
    postProgress(dir + "7_42_1.wav", 51, 100);  // too small a step
    postProgress(dir + "7_42_2.wav", 10, 100);  // another file resets the throttle
    postProgress(dir + "7_42_1.wav", 51, 100);
    postProgress(dir + "7_42_1.wav", 99, 100);
    postProgress(dir + "7_42_1.wav", 100, 100); // within 0.02 of 0.99
    postProgress(dir + "7_42_1.wav.metadata", 5, 10);
    postProgress(Paths::caches() + "/Logs/7_2024.log", 5, 10);
    postProgress(dir + "noextension", 5, 10);
    postProgress(dir + "7_43_1.wav.enc", 30, 100); // matched through its name less ".enc"
    postProgress(dir + "7_42_9.wav", 30, 100);      // nobody's file

    QCOMPARE(delegate.progress,
             QStringList({"7_42_1.wav@0.5", "7_42_2.wav@0.1", "7_42_1.wav@0.51",
                          "7_42_1.wav@0.99", "7_43_1.wav.enc@0.3"}));
    QVERIFY(delegate.allOnMain);
    // "7_42_1" is a whole stem, so the earlier "7_42_10.wav" is left alone.
    QCOMPARE(store.uploadingItems().first()->progress(), 0.0);
    store.setDelegate(nullptr);
}

void TestTaskFiles::progressFromWorkerThreadReachesMainThread()
{
    TestHome home;
    VRDTaskFileManager store;
    Recorder delegate;
    store.setDelegate(&delegate);
    const auto item = makeItem("7_42_1.wav");
    QVERIFY(store.addFileItem(item));

    std::thread worker([] {
        postProgress(Paths::documents() + "/42/7_42_1.wav", 25, 100);
    });
    worker.join();
    // The item is updated on the posting thread; the delegate hears of it on the main thread.
    QCOMPARE(item->progress(), 0.25);
    QTRY_COMPARE(delegate.progress, QStringList({"7_42_1.wav@0.25"}));
    QVERIFY(delegate.allOnMain);
    store.setDelegate(nullptr);
}

// The delegate is a screen that goes away on the main thread; a change made on the upload
// thread reaches it there, and not at all once it has cleared itself.
void TestTaskFiles::listChangeFromWorkerThreadReachesMainThread()
{
    TestHome home;
    VRDTaskFileManager store;
    auto delegate = std::make_unique<Recorder>();
    store.setDelegate(delegate.get());
    const auto item = makeItem("7_42_1.wav");
    QVERIFY(store.addFileItem(item));

    std::thread([&] {
        item->setState(VRDTaskFileStateInCloud);
        store.updateFileItem(item);
    }).join();
    QTRY_COMPARE(delegate->listChanges.load(), 1);
    QVERIFY(delegate->allOnMain);

    std::thread([&] { store.removeFileItem(item); }).join();
    store.setDelegate(nullptr);
    delegate.reset();
    QCoreApplication::processEvents(); // the queued call finds no delegate
}

static QVariantMap legacyRecord(int number)
{
    const QString name = QStringLiteral("7_42_%1.wav").arg(number);
    return {
        {"file_path", "~/Documents/42/" + name},
        {"finish_path", "~/Documents/42/" + name + ".uploaded"},
        {"task_id", "42"},
        {"file_name", name},
        {"type", "1"},
        {"title", QStringLiteral("7_42_%1").arg(number)},
        {"data_json", QVariantMap{{"PROMPT", "你好"}}},
    };
}

static QByteArray nestedArrays(int depth)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
           + QByteArray("</array>").repeated(depth) + "</plist>";
}

void TestTaskFiles::needUploadMigration_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("keptAside");
    QTest::addColumn<bool>("folderStays");
    QTest::newRow("unreadable record") << QByteArray("neither a property list nor JSON") << true << false;
    // A damaged file must not take the client down at every start.
    QTest::newRow("100 000 nested arrays") << nestedArrays(100000) << true << false;
    QTest::newRow("nested one past the bound") << nestedArrays(65) << true << false;
    QVariantMap noTask = legacyRecord(2);
    noTask.remove("task_id");
    QTest::newRow("record that cannot be added")
        << QJsonDocument(QJsonObject::fromVariantMap(noTask)).toJson() << false << true;
}

void TestTaskFiles::needUploadMigration()
{
    QFETCH(QByteArray, second);
    QFETCH(bool, keptAside);
    QFETCH(bool, folderStays);
    TestHome home;
    const QString folder = Paths::documents() + QStringLiteral("/NeedUpload");
    QVERIFY(PropertyList::write(TestSupport::writeFile(folder + "/7_42_1.plist", {}), legacyRecord(1)));
    TestSupport::writeFile(folder + "/7_42_2.plist", second);

    VRDTaskFileManager store;
    QCOMPARE(names(store.uploadingItems()), QStringList({"7_42_1.wav"}));
    const auto item = store.uploadingItems().first();
    QCOMPARE(item->userId(), QStringLiteral("7"));
    QCOMPARE(item->dataJson().value("PROMPT").toString(), QStringLiteral("你好"));
    QCOMPARE(Db().row("7_42_1.wav", "taskId,userId"), QStringList({"42", "7"}));
    QVERIFY(!QFile::exists(folder + "/7_42_1.plist"));
    QCOMPARE(QDir(folder).exists(), folderStays);
    QCOMPARE(QFile::exists(folder + "/7_42_2.plist"), folderStays);
    // An unreadable record is not deleted with the folder: it waits aside, as it was.
    const QString aside = Paths::documents() + "/.UnreadableUploadRecords/7_42_2.plist";
    QCOMPARE(TestSupport::readFile(aside), keptAside ? second : QByteArray());
}

void TestTaskFiles::concurrentUse()
{
    TestHome home;
    VRDTaskFileManager store;
    Recorder delegate;
    store.setDelegate(&delegate);
    constexpr int kThreads = 4;
    constexpr int kItems = 60;
    std::atomic<bool> writersDone{false};
    std::atomic<bool> failure{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kItems; ++i) {
                const auto item = makeItem(QStringLiteral("%1_42_%2.wav").arg(t + 1).arg(i));
                if (!store.addFileItem(item))
                    failure = true;
                item->setState(VRDTaskFileStateInCloud);
                item->setBlobUrl(QStringLiteral("http://blob/%1").arg(i));
                if (!store.updateFileItem(item))
                    failure = true;
                // Every third file fails for good; the rest go back to waiting.
                item->setState(i % 3 == 0 ? VRDTaskFileStateGivenUp : VRDTaskFileStateWaiting);
                item->setCount(i);
                item->setLastDate(QDateTime::currentDateTimeUtc());
                if (!store.updateFileItem(item))
                    failure = true;
                postProgress(Paths::documents() + "/42/" + item->fileName(), i, kItems);
            }
        });
    }
    std::thread reader([&] {
        while (!writersDone) {
            for (const auto &i : store.uploadingItems()) {
                if (i->fileName().isEmpty())
                    failure = true;
            }
            const int listed = store.uploadWaitingItems().size() + store.uploadFieldItems().size();
            if (listed > kThreads * kItems)
                failure = true;
        }
    });
    for (auto &t : threads)
        t.join();
    writersDone = true;
    reader.join();

    QVERIFY(!failure);
    constexpr int total = kThreads * kItems;
    constexpr int givenUp = kThreads * ((kItems + 2) / 3);
    QCOMPARE(Db().count(), total);
    QCOMPARE(store.uploadingItems().size(), total);
    QCOMPARE(store.uploadWaitingItems().size(), total - givenUp);
    QCOMPARE(store.uploadFieldItems().size(), givenUp);
    QTRY_COMPARE(delegate.listChanges.load(), 2 * total); // queued to this (main) thread
    QVERIFY(delegate.allOnMain);

    // Every entry is one of its own file, and a fresh start reads the same.
    const QStringList listed = names(store.uploadingItems());
    const QSet<QString> unique(listed.cbegin(), listed.cend());
    QCOMPARE(unique.size(), total);
    store.setDelegate(nullptr);
    QCoreApplication::processEvents(); // drain relayed progress calls before the delegate goes
    VRDTaskFileManager reread;
    QCOMPARE(reread.uploadFieldItems().size(), givenUp);
    QCOMPARE(reread.uploadingItems().size(), total);
}

void TestTaskFiles::finishedFilesOfCurrentUser()
{
    TestHome home;
    VRDTaskFileManager store;
    QVERIFY(store.userHasUploadTaskFileItems().isEmpty()); // nobody logged in

    // Only the whole user id owns a row: "7" has none of "71"'s or "17"'s files.
    const QList<QPair<QString, int>> rows{{"7_42_1.wav", 9}, {"7_42_2.wav", 0}, {"7_43_1.wav", 9},
                                          {"7_42_3.wav", 10}, {"71_42_1.wav", 9}, {"17_42_1.wav", 9}};
    for (const auto &[name, state] : rows) {
        const auto item = makeItem(name);
        QVERIFY(store.addFileItem(item));
        item->setState(state);
        item->setBlobUrl("http://blob/" + name);
        QVERIFY(store.updateFileItem(item));
    }

    TestLogin login("7");
    QStringList done = names(store.userHasUploadTaskFileItems());
    done.sort();
    QCOMPARE(done, QStringList({"7_42_1.wav", "7_43_1.wav"}));
    const auto first = store.userHasUploadTaskFileItems().first();
    QCOMPARE(first->state(), int(VRDTaskFileStateDone));
    QCOMPARE(first->blobUrl(), "http://blob/" + first->fileName());
    // Read from the table: the finished files are no longer in the upload lists.
    QVERIFY(!names(store.uploadingItems()).contains(first->fileName()));

    login.switchTo("71");
    QCOMPARE(names(store.userHasUploadTaskFileItems()), QStringList({"71_42_1.wav"}));
    VRDUserManager::sharedManager().logoutCurrentUser();
    QVERIFY(store.userHasUploadTaskFileItems().isEmpty());
}

// A state write costs the disk one sync, not a rollback journal's three or four. A store of an
// earlier build (rollback journal) opens with its rows, and the files of the log are the
// owner's alone like the database.
void TestTaskFiles::oneSyncPerWrite()
{
    TestHome home;
    const QString path = VRDTaskFileManager::databasePath();
    {
        Db db;
        db.exec(QLatin1String(kOldCreate));
        db.exec(QStringLiteral("INSERT INTO t_taskfile (fileName,filePath,finishPath,userId,taskId,state) VALUES "
                               "('1_5_a.wav','~/Documents/5/1_5_a.wav','f','1','5',0),"
                               "('1_5_b.wav','~/Documents/5/1_5_b.wav','f','1','5',9)"));
    }
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    SyncCounter counter;
    VRDTaskFileManager store;
    QCOMPARE(names(store.uploadingItems()), QStringList({"1_5_a.wav"}));
    const auto item = store.uploadingItems().first();
    item->setState(VRDTaskFileStateInCloud);
    QVERIFY(store.updateFileItem(item)); // the first write after the open also starts the log

    const int before = counter.syncs();
    const int writes = 8;
    for (int i = 1; i <= writes; ++i) {
        item->setCount(i);
        QVERIFY(store.updateFileItem(item));
    }
    QCOMPARE(counter.syncs() - before, writes);

    QCOMPARE(Db().row("1_5_a.wav", "state,count"), QStringList({"2", QString::number(writes)}));
    QCOMPARE(Db().row("1_5_b.wav", "state"), QStringList({"9"}));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const char *suffix : {"-wal", "-shm"}) {
        QVERIFY2(QFile::exists(path + suffix), suffix);
        QVERIFY2(!(QFile::permissions(path + suffix) & others), suffix);
    }
}

void TestTaskFiles::removeUploadedInWholeChunks_data()
{
    QTest::addColumn<int>("refused"); // the number of the row whose deletion fails, 0 for none
    QTest::addColumn<int>("chunksRemoved");
    const int chunk = int(VRDTaskFileManager::RemoveChunk);
    QTest::newRow("removed") << 0 << 3;
    QTest::newRow("refused in the first chunk") << chunk / 2 << 0;
    QTest::newRow("refused in the second chunk") << chunk + chunk / 2 << 1;
}

// The records of finished files leave a chunk to a transaction: each chunk whole, and after a
// failure the chunks before it gone and the rest kept. One taken again since the list was read
// stays.
void TestTaskFiles::removeUploadedInWholeChunks()
{
    QFETCH(int, refused);
    QFETCH(int, chunksRemoved);
    const int chunk = int(VRDTaskFileManager::RemoveChunk);
    const int rows = 2 * chunk + chunk / 2;
    TestHome home;
    SyncCounter counter;
    VRDTaskFileManager store;
    VRDTaskFileItemList done;
    for (int n = 1; n <= rows; ++n) {
        const auto item = makeItem(QStringLiteral("7_42_%1.wav").arg(n));
        item->setState(VRDTaskFileStateDone);
        done << item;
    }
    // Straight into the table: adding them one by one would take a sync each.
    Db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO t_taskfile (fileName, filePath, userId, taskId, state) "
                             "SELECT '7_42_' || i || '.wav', '~/Documents/42/7_42_' || i || '.wav', '7', '42', 9 FROM n")
                  .arg(rows));
    // As the uploaded-files screen lists them.
    TestLogin login("7");
    const VRDTaskFileItemList listed = store.userHasUploadTaskFileItems();
    QCOMPARE(names(listed), names(done));
    const auto again = makeItem("7_42_2.wav");
    QVERIFY(store.addFileItem(again));
    QVERIFY(store.addFileItem(makeItem("7_42_other.wav")));
    if (refused)
        Db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON t_taskfile WHEN OLD.fileName = '7_42_%1.wav' "
                                 "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END")
                      .arg(refused));
    Recorder delegate;
    store.setDelegate(&delegate);
    NoteCounter notes;
    const int before = counter.syncs();

    QCOMPARE(store.removeUploadedFileItems(listed), refused == 0);
    QVERIFY2(counter.syncs() - before <= 3, qPrintable(QString::number(counter.syncs() - before)));
    QCOMPARE(notes.count.load(), chunksRemoved > 0 ? 1 : 0);
    QCOMPARE(delegate.listChanges.load(), 1);
    // The taken-again row is the second: it stays whatever its chunk did.
    const int removed = qMin(rows, chunksRemoved * chunk) - (chunksRemoved > 0 ? 1 : 0);
    QCOMPARE(Db().count(), rows + 1 - removed);
    for (int n : {1, chunk, chunk + 1, rows}) {
        const bool gone = n != 2 && (n - 1) / chunk < chunksRemoved;
        QCOMPARE(Db().row(QStringLiteral("7_42_%1.wav").arg(n), "state").isEmpty(), gone);
    }
    QCOMPARE(Db().row("7_42_2.wav", "state"), QStringList({"0"}));
    QCOMPARE(names(store.uploadingItems()), QStringList({"7_42_2.wav", "7_42_other.wav"}));
    store.setDelegate(nullptr);
}

// A capture saved again under a listed name, and finished again before the clear reaches its
// chunk, is not the record that was listed: its row stays, with the file it names.
void TestTaskFiles::removeKeepsCaptureSavedAgain()
{
    TestHome home;
    VRDTaskFileManager store;
    TestLogin login("7");
    for (const char *name : {"7_42_1.wav", "7_42_2.wav", "7_42_3.wav"}) {
        const auto item = makeItem(name);
        QVERIFY(store.addFileItem(item));
        item->setState(VRDTaskFileStateDone);
        QVERIFY(store.updateFileItem(item));
    }
    const VRDTaskFileItemList listed = store.userHasUploadTaskFileItems();
    QCOMPARE(names(listed), QStringList({"7_42_1.wav", "7_42_2.wav", "7_42_3.wav"}));

    const auto again = makeItem("7_42_2.wav");
    QVERIFY(store.addFileItem(again));
    again->setState(VRDTaskFileStateDone);
    again->setLastDate(QDateTime::currentDateTimeUtc());
    QVERIFY(store.updateFileItem(again));

    QVERIFY(store.removeUploadedFileItems(listed));
    QCOMPARE(Db().count(), 1);
    QCOMPARE(Db().row("7_42_2.wav", "state"), QStringList({"9"}));
    QCOMPARE(names(store.userHasUploadTaskFileItems()), QStringList({"7_42_2.wav"}));
}

// A listing of a long table leaves the store free between its pieces: a take queued meanwhile
// is written while the listing still reads. The listing's reads are slowed so that it outlasts
// a write many times over whatever the machine's load.
void TestTaskFiles::listingLetsWritesIn()
{
    TestHome home;
    constexpr int rows = 6000;
    Db().exec(QLatin1String(kOldCreate));
    Db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO t_taskfile (fileName, filePath, finishPath, dataJson, userId, taskId, state) "
                             "SELECT '7_42_' || i || '.wav', '~/Documents/42/7_42_' || i || '.wav', "
                             "'~/Documents/42/7_42_' || i || '.wav.uploaded', zeroblob(200), '7', '42', 9 FROM n")
                  .arg(rows));
    SyncCounter shim;
    VRDTaskFileManager store;
    TestLogin login("7");
    std::atomic<bool> listingDone{false};
    int listedCount = 0;
    std::thread listing([&] {
        SyncCounter::slowReadsOnThisThread(4000);
        listedCount = int(store.userHasUploadTaskFileItems().size());
        SyncCounter::slowReadsOnThisThread(0);
        listingDone = true;
    });
    QTRY_VERIFY(SyncCounter::slowedReads() > 2 || listingDone);
    QVERIFY(store.addFileItem(makeItem("7_42_new.wav")));
    const bool writtenDuring = !listingDone;
    listing.join();
    QVERIFY2(writtenDuring, "the write waited for the whole listing");
    QCOMPARE(listedCount, rows);
}

// The commit that fills the write-ahead log does not copy it into the database itself: that
// copy syncs the log and the database, and the thread that queued a take (the GUI thread) would
// wait for both now and then, on a disk busy with other writers for hundreds of ms. Takes that
// never pause leave the copy beside them no moment to finish, and the log no moment to start
// again from its beginning: it stays bounded all the same.
void TestTaskFiles::takesLeaveTheLogCopyToAnotherThread_data()
{
    QTest::addColumn<int>("takes");
    QTest::newRow("filling the log once") << 150;
    QTest::newRow("without a pause") << 700;
}

void TestTaskFiles::takesLeaveTheLogCopyToAnotherThread()
{
    QFETCH(int, takes);
    TestHome home;
    SyncCounter shim;
    VRDTaskFileManager store;
    TestLogin login("7");
    // A take of some ten pages of the log.
    const QString prompt(40000, QLatin1Char('x'));
    const QString log = VRDTaskFileManager::databasePath() + QStringLiteral("-wal");
    const int opening = SyncCounter::databaseSyncsOnThisThread(); // making the files
    qint64 longestLog = 0;
    for (int i = 0; i < takes; ++i) {
        const QString name = QStringLiteral("7_42_%1.wav").arg(i);
        const QString path = QStringLiteral("~/Documents/42/") + name;
        QVERIFY(store.addFileItem(std::make_shared<VRDTaskFileItem>(
            name, path, path + QStringLiteral(".uploaded"), QJsonObject{{QStringLiteral("prompt"), prompt}}, true)));
        longestLog = std::max(longestLog, QFileInfo(log).size());
    }
    QCOMPARE(Db().count(), takes);
    QTRY_VERIFY_WITH_TIMEOUT(SyncCounter::databaseSyncs() > 0, 30000);
    // The copy copies: the database takes most of the pages of the first 1000 of the log (each take
    // adds ten pages of its own and rewrites one or two).
    QTRY_VERIFY2_WITH_TIMEOUT(SyncCounter::databasePageWrites() >= 500,
                              qPrintable(QString::number(SyncCounter::databasePageWrites())), 30000);
    if (takes < 200)
        QCOMPARE(SyncCounter::databaseSyncsOnThisThread() - opening, 0);
    // Four times SQLite's mark of 1000 pages, each page with its header of 24 bytes, and what the
    // takes add while a copy of the other thread's ends: the commit's own copy cannot overtake it
    // (a second copier is refused at once), so a few takes more land before the log starts again.
    // Without the commit's own copy the log passes 9000 pages here.
    QVERIFY2(longestLog < 5000 * (4096 + 24), qPrintable(QString::number(longestLog)));
}

QTEST_GUILESS_MAIN(TestTaskFiles)
#include "tst_taskfiles.moc"
