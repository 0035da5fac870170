/*
 * Keeps the development service's state in one SQLite database with a single connection, and each
 * public call works under the store's mutex. open creates the file and, through runScript,
 * switches it to write-ahead logging and creates any missing tables. query, row and exec each
 * prepare one statement, bind the QVariant parameters by position through bindAll, and read rows
 * back through columnValue into maps keyed by column name. Errors are printed to stderr and come
 * back as an empty list, std::nullopt or -1, never as exceptions.
 */
#include "DevStore.h"

#include <QMutexLocker>

#include <sqlite3.h>

#include <cstdio>

// m_db stays null until open is called. sqlite3_open can hand back a handle even when it reports
// an error, so the handle is closed here whenever one is set.
DevStore::~DevStore()
{
    if (m_db)
        sqlite3_close(m_db);
}

bool DevStore::open(const QString &path)
{
    // The lock is held for the whole schema script, so no query runs against a half-created
    // schema.
    QMutexLocker lock(&m_mutex);
    // A failed open skips the schema script and reports false.
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK)
        return false;
    // IF NOT EXISTS lets an existing data folder be reopened with its state kept. sqlite3_exec
    // runs the statements in order and stops at the first one that fails.
    return runScript(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, account TEXT UNIQUE NOT NULL,"
        " password_hash TEXT, email TEXT, phone TEXT, nickName TEXT, location TEXT, gender TEXT,"
        " avatar TEXT, alipayNumber TEXT, idCardNumber TEXT, realName TEXT, qq TEXT, intro TEXT,"
        " score INTEGER DEFAULT 0, balance REAL DEFAULT 0, waitPay REAL DEFAULT 0, profit REAL DEFAULT 0,"
        " withdrawn REAL DEFAULT 0, reward REAL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS tokens(token TEXT PRIMARY KEY, account_id INTEGER, kind TEXT);"
        "CREATE TABLE IF NOT EXISTS captchas(recipient TEXT, type INTEGER, code TEXT,"
        " PRIMARY KEY(recipient, type));"
        "CREATE TABLE IF NOT EXISTS tasks(id INTEGER PRIMARY KEY, title TEXT, kind INTEGER,"
        " category INTEGER, price REAL, integral INTEGER, image TEXT, intro TEXT, status INTEGER,"
        " cycleType INTEGER, endTime TEXT, corpusName TEXT, corpus TEXT, formJson TEXT);"
        "CREATE TABLE IF NOT EXISTS claims(account_id INTEGER, task_id INTEGER, state INTEGER,"
        " inviteCode TEXT, time TEXT, PRIMARY KEY(account_id, task_id));"
        "CREATE TABLE IF NOT EXISTS serials(id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER,"
        " task_id INTEGER, inviteCode TEXT);"
        "CREATE TABLE IF NOT EXISTS withdrawals(id INTEGER PRIMARY KEY, account_id INTEGER, money REAL,"
        " time TEXT);"
        "CREATE TABLE IF NOT EXISTS feedback(id INTEGER PRIMARY KEY, number TEXT, content TEXT);"
        "CREATE TABLE IF NOT EXISTS clients(id INTEGER PRIMARY KEY, json TEXT);"
        "CREATE TABLE IF NOT EXISTS reports(id INTEGER PRIMARY KEY, authorization TEXT, json BLOB,"
        " jsonContentType TEXT, fileName TEXT, file BLOB, fileContentType TEXT);");
}

// sqlite3_exec allocates the error message, which has to be released with sqlite3_free. It may
// also leave the message null, hence the fallback text.
bool DevStore::runScript(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "devservice: %s\n", message ? message : "sqlite error");
        sqlite3_free(message);
        return false;
    }
    return true;
}

// SQLite parameters are 1-based, so list element i binds to placeholder i+1. An invalid QVariant
// becomes NULL, integers and booleans become 64-bit integers (true → 1), double and float become
// REAL, and byte arrays become BLOB. Any other type is bound as its UTF-8 text, or as NULL when
// the variant is null.
static void bindAll(sqlite3_stmt *stmt, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params.at(i);
        const int index = i + 1;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
            sqlite3_bind_null(stmt, index);
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is destroyed
            // at the end of this case. The same holds for t below.
            sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            if (v.isNull()) {
                sqlite3_bind_null(stmt, index);
            } else {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
    }
}

// Maps the storage class of a column in the current row back to a QVariant. Integers become
// qint64, so a bound bool reads back as 0 or 1. REAL becomes double, BLOB becomes QByteArray, TEXT
// becomes a QString decoded from UTF-8, and NULL becomes an invalid QVariant.
static QVariant columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                   sqlite3_column_bytes(stmt, i)));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                          sqlite3_column_bytes(stmt, i)));
    default:
        return QVariant();
    }
}

QList<QVariantMap> DevStore::query(const QString &sql, const QVariantList &params)
{
    QMutexLocker lock(&m_mutex);
    QList<QVariantMap> rows;
    sqlite3_stmt *stmt = nullptr;
    // A prepare failure prints SQLite's message and returns an empty list, the same result as a
    // query that matches nothing.
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "devservice: %s\n", sqlite3_errmsg(m_db));
        return rows;
    }
    bindAll(stmt, params);
    // Stepping stops at the first result that is not a row, so the rows gathered up to that point
    // are returned.
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QVariantMap r;
        // Keys are the statement's column names, so an alias such as "SELECT count(*) AS n"
        // becomes the key "n". When two columns share a name, the later one's value is kept.
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            r.insert(QString::fromUtf8(sqlite3_column_name(stmt, i)), columnValue(stmt, i));
        rows.append(r);
    }
    sqlite3_finalize(stmt);
    return rows;
}

std::optional<QVariantMap> DevStore::row(const QString &sql, const QVariantList &params)
{
    // Every matching row is read before the first one is returned.
    const QList<QVariantMap> rows = query(sql, params);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

qint64 DevStore::exec(const QString &sql, const QVariantList &params)
{
    QMutexLocker lock(&m_mutex);
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "devservice: %s\n", sqlite3_errmsg(m_db));
        return -1;
    }
    bindAll(stmt, params);
    // The statement is stepped once, which completes an INSERT, UPDATE or DELETE. A statement that
    // yields rows returns SQLITE_ROW here and is reported as a failure.
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "devservice: %s\n", sqlite3_errmsg(m_db));
        return -1;
    }
    // Read while the lock is still held, so no other thread's insert can come in between. After an
    // UPDATE or DELETE the value is the rowid of the connection's last INSERT (0 if there was
    // none), not a count of changes.
    return sqlite3_last_insert_rowid(m_db);
}
