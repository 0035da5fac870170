#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <initializer_list>
#include <memory>

class DatabaseConnection;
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

// A serial queue over one database file: every block runs in its turn, one at a time and in
// the order they came, so statements of one store never interleave and a short block never
// waits behind more than the block running and those that came before it. Other stores may
// open their own queue on the same file; SQLite's locking (with a busy timeout) orders them. The
// connection is only ever used in the queue's turn, so a block may be run from any thread.
class DatabaseQueue
{
public:
    explicit DatabaseQueue(const QString &path);
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    QString path() const;
    // Whether the file could be opened when the queue was made.
    bool isOpen() const;
    // Why the file could not be opened (empty when open). Callers log it: the queue logs
    // nothing itself, so it may be used under its owner's locks.
    QString openError() const;
    // Why the file stays in its earlier journal mode (empty when it writes ahead); it still works.
    QString setupError() const;
    // Runs the block with the connection; when the file could not be opened the block does
    // not run and the result is false.
    bool inDatabase(const std::function<void(Database &)> &block);

    // At quit: closes every queue's connection once its block in hand is done. The last
    // connection to a file copies the write-ahead log into it and removes the log, so the file
    // alone holds every committed row. A block run later (a thread finishing after the quit)
    // opens a connection for itself and closes it again.
    static void closeAll();

private:
    std::shared_ptr<DatabaseConnection> m_connection;
};
