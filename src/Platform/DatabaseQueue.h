#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <initializer_list>

struct sqlite3;
struct sqlite3_stmt;

// One open SQLite connection. Values are always bound as statement parameters:
// a null or invalid QVariant, a null QString and an invalid QDateTime bind NULL, integers and booleans INTEGER, doubles REAL,
// QDateTime seconds since 1970 (REAL), QByteArray BLOB, anything else TEXT.
class Database
{
public:
    explicit Database(sqlite3 *handle) : m_db(handle) {}

    bool executeUpdate(const QString &sql, const QVariantList &args = {});
    // The statement once for each list of values, prepared once; stops at the first failure
    // (lastErrorMessage tells why). Inside a transaction of the caller's, they commit together.
    bool executeUpdates(const QString &sql, const QList<QVariantList> &argLists);
    // Rows as column name -> value (INTEGER qint64, REAL double, TEXT QString, BLOB QByteArray,
    // NULL an invalid QVariant). *ok is false when the statement failed.
    QList<QVariantMap> executeQuery(const QString &sql, const QVariantList &args = {}, bool *ok = nullptr);

    // The current row of a query, read by column index (-1, a missing column, reads as NULL).
    class Row
    {
    public:
        explicit Row(sqlite3_stmt *stmt) : m_stmt(stmt) {}
        int columnIndex(const char *name) const;
        bool isNull(int column) const;
        QString text(int column) const;
        qint64 integer(int column) const;
        double real(int column) const;
        QByteArray blob(int column) const;

    private:
        sqlite3_stmt *m_stmt;
    };
    // Streams the rows to eachRow without collecting them: for long tables. False when the
    // statement failed.
    bool executeQuery(const QString &sql, const QVariantList &args, const std::function<void(const Row &)> &eachRow);
    QString lastErrorMessage() const;
    // Column names of the table in their order; empty when there is no such table.
    QStringList columnNames(const QString &table, bool *ok = nullptr);

    // A column added to a table after its first release and the statement that adds it.
    struct AddedColumn
    {
        const char *name;
        const char *statement;
    };
    // Creates the table when missing, then adds the columns it lacks. False when the table
    // could not be created. Failures are appended to *errors as log lines for the caller to
    // log outside its own locks.
    bool prepareTable(const QString &table, const char *createStatement, std::initializer_list<AddedColumn> columns,
                      QStringList *errors);

private:
    sqlite3 *m_db;
};

// A serial queue over one database file: every block runs under the queue's lock, so
// statements of one store never interleave. Other stores may open their own queue on the
// same file; SQLite's locking (with a busy timeout) orders them. The connection is only ever
// used under the queue's lock, so a block may be run from any thread.
class DatabaseQueue
{
public:
    explicit DatabaseQueue(const QString &path);
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    QString path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    // Why the file could not be opened (empty when open). Callers log it: the queue logs
    // nothing itself, so it may be used under its owner's locks.
    QString openError() const { return m_openError; }
    // Why the file stays in its earlier journal mode (empty when it writes ahead); it still works.
    QString setupError() const { return m_setupError; }
    // Runs the block with the connection; when the file could not be opened the block does
    // not run and the result is false.
    bool inDatabase(const std::function<void(Database &)> &block);

private:
    QString m_path;
    QString m_openError;
    QString m_setupError;
    sqlite3 *m_db = nullptr;
    QMutex m_mutex;
};
