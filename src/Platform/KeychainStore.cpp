#include "KeychainStore.h"

#include "Paths.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

namespace KeychainStore {

static QMutex s_mutex;

static QString filePath()
{
    return Paths::preferences() + QStringLiteral("/keychain.json");
}

static QJsonObject load()
{
    QFile f(filePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

static bool save(const QJsonObject &all)
{
    QSaveFile f(filePath());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
    if (!f.commit())
        return false;
    return QFile::setPermissions(filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString value(const QString &identifier, const QString &key)
{
    QMutexLocker lock(&s_mutex);
    return load().value(identifier).toObject().value(key).toString();
}

bool setValue(const QString &identifier, const QString &key, const QString &value)
{
    QMutexLocker lock(&s_mutex);
    QJsonObject all = load();
    QJsonObject item = all.value(identifier).toObject();
    item.insert(key, value);
    all.insert(identifier, item);
    return save(all);
}

bool remove(const QString &identifier, const QString &key)
{
    QMutexLocker lock(&s_mutex);
    QJsonObject all = load();
    QJsonObject item = all.value(identifier).toObject();
    item.remove(key);
    all.insert(identifier, item);
    return save(all);
}

} // namespace KeychainStore
