#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <optional>

struct sqlite3;

// The stand-in service's state: one SQLite file, every value bound as a parameter, one
// connection behind a mutex (the HTTP server answers on several threads).
class DevStore
{
public:
    DevStore() = default;
    ~DevStore();
    DevStore(const DevStore &) = delete;
    DevStore &operator=(const DevStore &) = delete;

    bool open(const QString &path);

    // Runs one statement with positional parameters; rows come back as column → value maps.
    QList<QVariantMap> query(const QString &sql, const QVariantList &params = {});
    std::optional<QVariantMap> row(const QString &sql, const QVariantList &params = {});
    // Returns the last inserted row id, or -1 on failure.
    qint64 exec(const QString &sql, const QVariantList &params = {});

private:
    bool runScript(const char *sql);
    sqlite3 *m_db = nullptr;
    QMutex m_mutex;
};
