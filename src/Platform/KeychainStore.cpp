/*
 * Keeps strings as one JSON object of items, each item an object mapping keys to strings, in a
 * single file that every call reads whole under one mutex for the process. Each read goes through
 * load, which tries a Failed open or read again up to twice; only content that does not parse
 * comes back Unreadable. Each change reads the file, edits one item and hands the whole compact
 * JSON to SafeFile::write, so a store that did not load as Found is never written. Only
 * valueOrKeep moves a file that does not parse aside before it keeps its fresh value.
 */
#include "KeychainStore.h"

#include "Paths.h"
#include "SafeFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace KeychainStore {

// Serializes every public call within this process, so the read, edit and write in change or
// valueOrKeep never interleave with another call.
static QMutex s_mutex;

static QString filePath()
{
    return Paths::preferences() + QStringLiteral("/keychain.json");
}

// Every message goes through here, so callers may pass null; a retried load overwrites the text,
// leaving the last fault's.
static void say(QString *problem, const QString &text)
{
    if (problem)
        *problem = text;
}

struct Loaded
{
    // Found with an empty object is the default, so a bare {} stands for an empty store.
    Read state = Read::Found; // Found: the store (maybe empty); Unreadable or Failed
    QJsonObject all;
};

// Opens and reads the file; a passing fault is tried again a few times before it counts.
static Loaded loadOnce(QString *problem)
{
    const QByteArray name = QFile::encodeName(filePath());
    // Opened through POSIX so that errno can tell a missing file (ENOENT) from any other fault.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return {}; // a file that is not there is an empty store
        say(problem, QStringLiteral("keychain.json cannot be opened: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
        return {Read::Failed, {}};
    }
    QFile f;
    // With AutoCloseHandle the QFile owns fd once open succeeds; on failure it is closed by hand.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        say(problem, QStringLiteral("keychain.json cannot be read: %1").arg(f.errorString()));
        return {Read::Failed, {}};
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        say(problem, QStringLiteral("keychain.json cannot be read: %1").arg(f.errorString()));
        return {Read::Failed, {}};
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        // An empty file counts as Unreadable, not Missing.
        say(problem, bytes.isEmpty() ? QStringLiteral("keychain.json is empty") : QStringLiteral("keychain.json is damaged"));
        return {Read::Unreadable, {}};
    }
    return {Read::Found, doc.object()};
}

// Only content that is there and does not parse is unreadable; a fault opening or reading it
// is tried again, then reported as such.
static Loaded load(QString *problem)
{
    Loaded loaded = loadOnce(problem);
    // Three loads at most: the first, then two more, each after a 10 ms sleep; Unreadable and
    // Found stop at once.
    for (int attempt = 1; loaded.state == Read::Failed && attempt < 3; ++attempt) {
        QThread::msleep(10);
        loaded = loadOnce(problem);
    }
    return loaded;
}

Read read(const QString &identifier, const QString &key, QString *value, QString *problem)
{
    QMutexLocker lock(&s_mutex);
    // Cleared first, so no return other than Found leaves an older value in the caller's string.
    value->clear();
    const Loaded loaded = load(problem);
    if (loaded.state != Read::Found)
        return loaded.state;
    // A missing item, an item that is not an object and an entry that is not a string all come
    // back Missing.
    const QJsonValue found = loaded.all.value(identifier).toObject().value(key);
    if (!found.isString())
        return Read::Missing;
    *value = found.toString();
    return Read::Found;
}

QString value(const QString &identifier, const QString &key)
{
    QString found;
    // Any outcome but Found gives an empty string, so an empty stored value and a failed read look
    // alike here.
    read(identifier, key, &found);
    return found;
}

static bool write(const QJsonObject &all, QString *problem)
{
    QString why;
    if (SafeFile::write(filePath(), QJsonDocument(all).toJson(QJsonDocument::Compact), &why))
        return true;
    say(problem, QStringLiteral("keychain.json not written: %1").arg(why));
    return false;
}

// Changes one item and writes the store whole; the old file stays on any failure.
static bool change(const QString &identifier, const std::function<void(QJsonObject &)> &edit, QString *problem)
{
    QMutexLocker lock(&s_mutex);
    Loaded loaded = load(problem);
    if (loaded.state != Read::Found)
        return false;
    // A missing item starts as an empty object and is inserted either way, so remove on an absent
    // item still writes the store.
    QJsonObject item = loaded.all.value(identifier).toObject();
    edit(item);
    loaded.all.insert(identifier, item);
    return write(loaded.all, problem);
}

bool setValue(const QString &identifier, const QString &key, const QString &value, QString *problem)
{
    return change(identifier, [&](QJsonObject &item) { item.insert(key, value); }, problem);
}

bool remove(const QString &identifier, const QString &key, QString *problem)
{
    return change(identifier, [&](QJsonObject &item) { item.remove(key); }, problem);
}

// Under the lock: true when the file parses or is not there, or was moved aside.
static bool setAsideLocked(QString *problem)
{
    const Read state = load(problem).state;
    if (state == Read::Found)
        return true;
    if (state == Read::Failed)
        return false; // a passing fault: the file may well be whole
    const QString aside = filePath() + QStringLiteral(".unreadable");
    // An earlier aside file is removed first, since QFile::rename does not replace an existing
    // file.
    QFile::remove(aside);
    QFile file(filePath());
    if (file.rename(aside))
        return true;
    say(problem, QStringLiteral("keychain.json cannot be set aside: %1").arg(file.errorString()));
    return false;
}

bool setAsideUnreadable(QString *problem)
{
    QMutexLocker lock(&s_mutex);
    return setAsideLocked(problem);
}

Read valueOrKeep(const QString &identifier, const QString &key, const QString &fresh, QString *value,
                 QString *problem)
{
    QMutexLocker lock(&s_mutex);
    value->clear();
    Loaded loaded = load(problem);
    if (loaded.state == Read::Failed)
        return Read::Failed;
    if (loaded.state == Read::Unreadable) {
        if (!setAsideLocked(problem))
            return Read::Unreadable;
        // Loaded again after the move: with the file gone, this is Found with an empty store.
        loaded = load(problem);
        if (loaded.state != Read::Found)
            return loaded.state;
    }
    const QJsonValue found = loaded.all.value(identifier).toObject().value(key);
    if (found.isString()) {
        *value = found.toString();
        return Read::Found;
    }
    QJsonObject item = loaded.all.value(identifier).toObject();
    item.insert(key, fresh);
    loaded.all.insert(identifier, item);
    // On a failed write the fresh value is not given back and value stays empty.
    if (!write(loaded.all, problem))
        return Read::Failed;
    *value = fresh;
    return Read::Found;
}

} // namespace KeychainStore
