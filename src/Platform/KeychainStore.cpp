#include "KeychainStore.h"

#include "Paths.h"
#include "SafeFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>

#include <functional>
#include <optional>

namespace KeychainStore {

static QMutex s_mutex;

static QString filePath()
{
    return Paths::preferences() + QStringLiteral("/keychain.json");
}

static void say(QString *problem, const QString &text)
{
    if (problem)
        *problem = text;
}

// The whole store; nothing when the file is there but unreadable. A file that is not there is
// an empty store.
static std::optional<QJsonObject> load(QString *problem)
{
    QFile f(filePath());
    if (!f.exists())
        return QJsonObject();
    if (!f.open(QIODevice::ReadOnly)) {
        say(problem, QStringLiteral("keychain.json cannot be read: %1").arg(f.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        say(problem, QStringLiteral("keychain.json cannot be read: %1").arg(f.errorString()));
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        say(problem, bytes.isEmpty() ? QStringLiteral("keychain.json is empty") : QStringLiteral("keychain.json is damaged"));
        return std::nullopt;
    }
    return doc.object();
}

Read read(const QString &identifier, const QString &key, QString *value, QString *problem)
{
    QMutexLocker lock(&s_mutex);
    value->clear();
    const std::optional<QJsonObject> all = load(problem);
    if (!all)
        return Read::Unreadable;
    const QJsonValue found = all->value(identifier).toObject().value(key);
    if (!found.isString())
        return Read::Missing;
    *value = found.toString();
    return Read::Found;
}

QString value(const QString &identifier, const QString &key)
{
    QString found;
    read(identifier, key, &found);
    return found;
}

// Changes one item and writes the store whole; the old file stays on any failure.
static bool change(const QString &identifier, const std::function<void(QJsonObject &)> &edit, QString *problem)
{
    QMutexLocker lock(&s_mutex);
    std::optional<QJsonObject> all = load(problem);
    if (!all)
        return false;
    QJsonObject item = all->value(identifier).toObject();
    edit(item);
    all->insert(identifier, item);
    QString why;
    if (SafeFile::write(filePath(), QJsonDocument(*all).toJson(QJsonDocument::Compact), &why))
        return true;
    say(problem, QStringLiteral("keychain.json not written: %1").arg(why));
    return false;
}

bool setValue(const QString &identifier, const QString &key, const QString &value, QString *problem)
{
    return change(identifier, [&](QJsonObject &item) { item.insert(key, value); }, problem);
}

bool remove(const QString &identifier, const QString &key, QString *problem)
{
    return change(identifier, [&](QJsonObject &item) { item.remove(key); }, problem);
}

bool setAsideUnreadable(QString *problem)
{
    QMutexLocker lock(&s_mutex);
    if (load(nullptr))
        return true;
    const QString aside = filePath() + QStringLiteral(".unreadable");
    QFile::remove(aside);
    QFile file(filePath());
    if (file.rename(aside))
        return true;
    say(problem, QStringLiteral("keychain.json cannot be set aside: %1").arg(file.errorString()));
    return false;
}

} // namespace KeychainStore
