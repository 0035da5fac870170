#include "DatabaseQueue.h"

#include "Dispatch.h"
#include "Paths.h"
#include "VRDLog.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <atomic>
#include <memory>
#include <vector>

#include <sqlite3.h>

namespace {

constexpr int kBusyTimeoutMs = 5000;
// SQLite's own mark for copying the write-ahead log into the database.
constexpr int kCheckpointPages = 1000;

// Statement with its bound values; finalised when it goes out of scope.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql, const QVariantList &args = {})
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
            m_stmt = nullptr;
            return;
        }
        if (!rebind(args)) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt *get() const { return m_stmt; }

    // Ready to run again with these values.
    bool rebind(const QVariantList &args)
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        for (int i = 0; i < args.size(); ++i) {
            if (!bind(i + 1, args.at(i)))
                return false;
        }
        return true;
    }

    // Steps through to the end; true when the statement ran to completion.
    bool run()
    {
        int rc;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
        }
        return rc == SQLITE_DONE;
    }

private:
    bool bind(int index, const QVariant &v)
    {
        const bool missing = v.isNull() || !v.isValid()
                             || (v.typeId() == QMetaType::QString && v.toString().isNull())
                             || (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid());
        if (missing)
            return sqlite3_bind_null(m_stmt, index) == SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return sqlite3_bind_int64(m_stmt, index, v.toLongLong()) == SQLITE_OK;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            return sqlite3_bind_int64(m_stmt, index, qint64(v.toULongLong())) == SQLITE_OK;
        case QMetaType::Double:
        case QMetaType::Float:
            return sqlite3_bind_double(m_stmt, index, v.toDouble()) == SQLITE_OK;
        case QMetaType::QDateTime:
            return sqlite3_bind_double(m_stmt, index, v.toDateTime().toMSecsSinceEpoch() / 1000.0)
                   == SQLITE_OK;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            return sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT)
                   == SQLITE_OK;
        }
        default: {
            const QByteArray t = v.toString().toUtf8();
            return sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT)
                   == SQLITE_OK;
        }
        }
    }

    sqlite3_stmt *m_stmt = nullptr;
};

QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant();
    }
}

} // namespace

bool Database::executeUpdate(const QString &sql, const QVariantList &args)
{
    Statement st(m_db, sql, args);
    return st.get() && st.run();
}

bool Database::executeUpdates(const QString &sql, const QList<QVariantList> &argLists)
{
    Statement st(m_db, sql);
    if (!st.get())
        return false;
    for (const QVariantList &args : argLists) {
        if (!st.rebind(args) || !st.run())
            return false;
    }
    return true;
}

QList<QVariantMap> Database::executeQuery(const QString &sql, const QVariantList &args, bool *ok)
{
    QList<QVariantMap> rows;
    Statement st(m_db, sql, args);
    if (ok)
        *ok = false;
    if (!st.get())
        return rows;
    const int columns = sqlite3_column_count(st.get());
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        QVariantMap row;
        for (int i = 0; i < columns; ++i)
            row.insert(QString::fromUtf8(sqlite3_column_name(st.get(), i)), columnValue(st.get(), i));
        rows.append(row);
    }
    if (ok)
        *ok = rc == SQLITE_DONE;
    return rows;
}

bool Database::executeQuery(const QString &sql, const QVariantList &args,
                            const std::function<void(const Row &)> &eachRow)
{
    Statement st(m_db, sql, args);
    if (!st.get())
        return false;
    const Row row(st.get());
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        eachRow(row);
    return rc == SQLITE_DONE;
}

int Database::Row::columnIndex(const char *name) const
{
    for (int i = 0; i < sqlite3_column_count(m_stmt); ++i) {
        if (qstrcmp(sqlite3_column_name(m_stmt, i), name) == 0)
            return i;
    }
    return -1;
}

bool Database::Row::isNull(int column) const
{
    return column < 0 || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString Database::Row::text(int column) const
{
    if (isNull(column))
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                             sqlite3_column_bytes(m_stmt, column));
}

qint64 Database::Row::integer(int column) const
{
    return column < 0 ? 0 : sqlite3_column_int64(m_stmt, column);
}

double Database::Row::real(int column) const
{
    return column < 0 ? 0 : sqlite3_column_double(m_stmt, column);
}

QByteArray Database::Row::blob(int column) const
{
    if (isNull(column))
        return {};
    const void *data = sqlite3_column_blob(m_stmt, column);
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_stmt, column));
}

QStringList Database::columnNames(const QString &table, bool *ok)
{
    QStringList names;
    const auto rows = executeQuery(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"),
                                   {table}, ok);
    for (const QVariantMap &row : rows)
        names << row.value(QStringLiteral("name")).toString();
    return names;
}

bool Database::prepareTable(const QString &table, const char *createStatement,
                            std::initializer_list<AddedColumn> columns, QStringList *errors)
{
    if (!executeUpdate(QString::fromLatin1(createStatement))) {
        *errors << QStringLiteral("create table %1 error:%2").arg(table, lastErrorMessage());
        return false;
    }
    if (columns.size() == 0)
        return true;
    const QStringList existing = columnNames(table);
    for (const AddedColumn &column : columns) {
        if (existing.contains(QLatin1String(column.name)))
            continue;
        if (!executeUpdate(QString::fromLatin1(column.statement)))
            *errors << QStringLiteral("alter table %1 add column %2 error:%3")
                           .arg(table, QLatin1String(column.name), lastErrorMessage());
    }
    return true;
}

QString Database::lastErrorMessage() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

// One queue's connection and its turns. The queue owns it; closeAll holds it only while
// closing it.
class DatabaseConnection
{
public:
    explicit DatabaseConnection(const QString &path);
    ~DatabaseConnection();

    // Waits until the turns asked for before this one have ended.
    void takeTurn();
    void endTurn();
    // In the turn only. False when the file cannot be opened again.
    bool reopen();
    void close();

    const QString path;
    // Set by the constructor, only read afterwards.
    bool opened = false;
    QString openError;
    QString setupError;
    sqlite3 *db = nullptr; // used in the turn only

private:
    bool open(QString *error, QString *setup);
    static int committed(void *self, sqlite3 *, const char *, int pages);
    void checkpointLater();

    // Whether a copy of the log is asked for and not yet done.
    const std::shared_ptr<std::atomic_bool> m_checkpointing = std::make_shared<std::atomic_bool>(false);

    QMutex m_turnMutex;
    QWaitCondition m_turnEnded;
    quint64 m_nextTurn = 0;
    quint64 m_turn = 0;
};

namespace {

// Every connection alive, for closeAll; and whether it has run.
QMutex g_registryMutex;
std::vector<std::weak_ptr<DatabaseConnection>> g_connections;
std::atomic_bool g_closed{false};

class Turn
{
public:
    explicit Turn(DatabaseConnection &c) : m_c(c) { m_c.takeTurn(); }
    ~Turn() { m_c.endTurn(); }
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;

private:
    DatabaseConnection &m_c;
};

} // namespace

DatabaseConnection::DatabaseConnection(const QString &path)
    : path(path)
{
    opened = open(&openError, &setupError);
}

DatabaseConnection::~DatabaseConnection()
{
    close();
    QMutexLocker lock(&g_registryMutex);
    std::erase_if(g_connections, [](const std::weak_ptr<DatabaseConnection> &c) { return c.expired(); });
}

bool DatabaseConnection::open(QString *error, QString *setup)
{
    const QByteArray file = QFile::encodeName(path);
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        close();
        return false;
    }
    // The account store and the captured-file store share ".Users.sqlite", each with its own queue.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // A commit costs one sync, of the write-ahead log, where a rollback journal costs three or
    // four; FULL syncs it at every commit, so an outcome is on the disk before its caller acts on
    // it (the log is copied back now and then, at a few syncs more). The mode stays with the file:
    // a database of an earlier build changes over here, rows untouched, and one that cannot (held
    // by another process) goes on in its journal mode.
    Database database(db);
    bool ok = false;
    const auto mode = database.executeQuery(QStringLiteral("PRAGMA journal_mode=WAL"), {}, &ok);
    if (!ok || mode.isEmpty() || mode.first().value(QStringLiteral("journal_mode")).toString() != QLatin1String("wal"))
        *setup = QStringLiteral("journal_mode=WAL: %1").arg(ok ? QStringLiteral("refused") : database.lastErrorMessage());
    if (!database.executeUpdate(QStringLiteral("PRAGMA synchronous=FULL")))
        *setup = QStringLiteral("synchronous=FULL: %1").arg(database.lastErrorMessage());
    // In place of SQLite's copy at the commit that fills the log, which syncs the log and the
    // database on the committing thread (a take on the GUI thread, now and then).
    sqlite3_wal_hook(db, &DatabaseConnection::committed, this);
    return true;
}

int DatabaseConnection::committed(void *self, sqlite3 *db, const char *name, int pages)
{
    // The log starts again from its beginning only at a write that finds it all copied, which a
    // copy beside commits that never pause does not leave: past four times the mark, the commit
    // copies the rest itself, as SQLite would, so the log stays bounded.
    // What it returns is SQLite's default copy's to ignore too: an error here would fail the
    // statement whose commit has taken place, and a copy not made is tried again at the next.
    if (pages >= 4 * kCheckpointPages)
        sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    else if (pages >= kCheckpointPages)
        static_cast<DatabaseConnection *>(self)->checkpointLater();
    return SQLITE_OK;
}

void DatabaseConnection::checkpointLater()
{
    if (m_checkpointing->exchange(true))
        return;
    // On a connection of its own: a passive copy takes no turn and keeps no writer waiting.
    // A copy that fails is tried again at the next commit past the mark.
    Dispatch::async_global([path = path, checkpointing = m_checkpointing] {
        sqlite3 *own = nullptr;
        int rc = SQLITE_OK;
        if (!g_closed) {
            rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &own, SQLITE_OPEN_READWRITE, nullptr);
            // A connection opens the log at its first read; before it, the copy finds no log and
            // copies nothing, successfully.
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(own, "PRAGMA schema_version", nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                rc = sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            VRDLogWarn(QStringLiteral("%1: log not copied into the database: %2")
                           .arg(Paths::abbreviateWithTilde(path),
                                own ? QString::fromUtf8(sqlite3_errmsg(own)) : QString::fromUtf8(sqlite3_errstr(rc))));
        sqlite3_close(own);
        *checkpointing = false;
    });
}

bool DatabaseConnection::reopen()
{
    QString error;
    QString setup;
    return open(&error, &setup);
}

void DatabaseConnection::close()
{
    sqlite3_close(db);
    db = nullptr;
}

void DatabaseConnection::takeTurn()
{
    QMutexLocker lock(&m_turnMutex);
    const quint64 mine = m_nextTurn++;
    while (m_turn != mine)
        m_turnEnded.wait(&m_turnMutex);
}

void DatabaseConnection::endTurn()
{
    QMutexLocker lock(&m_turnMutex);
    ++m_turn;
    m_turnEnded.wakeAll();
}

DatabaseQueue::DatabaseQueue(const QString &path)
    : m_connection(std::make_shared<DatabaseConnection>(path))
{
    QMutexLocker lock(&g_registryMutex);
    g_connections.push_back(m_connection);
    if (g_closed)
        m_connection->close(); // no block can have it yet
}

DatabaseQueue::~DatabaseQueue() = default;

QString DatabaseQueue::path() const
{
    return m_connection->path;
}

bool DatabaseQueue::isOpen() const
{
    return m_connection->opened;
}

QString DatabaseQueue::openError() const
{
    return m_connection->openError;
}

QString DatabaseQueue::setupError() const
{
    return m_connection->setupError;
}

bool DatabaseQueue::inDatabase(const std::function<void(Database &)> &block)
{
    DatabaseConnection &c = *m_connection;
    if (!c.opened)
        return false;
    const Turn turn(c);
    if (!c.db && !c.reopen())
        return false;
    Database db(c.db);
    block(db);
    if (g_closed)
        c.close();
    return true;
}

void DatabaseQueue::closeAll()
{
    std::vector<std::shared_ptr<DatabaseConnection>> alive;
    {
        QMutexLocker lock(&g_registryMutex);
        g_closed = true;
        for (const std::weak_ptr<DatabaseConnection> &c : g_connections) {
            if (auto strong = c.lock())
                alive.push_back(std::move(strong));
        }
    }
    for (const std::shared_ptr<DatabaseConnection> &c : alive) {
        const Turn turn(*c);
        c->close();
    }
}
