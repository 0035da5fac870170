/*
 * Holds, behind one mutex, what the app hands to the push kit: notification types, launch options,
 * device token, tags and alias, handled and local notifications, and the badge. It passes remote
 * notifications on through remoteNotificationReceived. Those come from deliver() or from JSON
 * files in the inbox folder under the app home. startWatching scans that folder at once and again
 * on each change the QFileSystemWatcher reports, removing each file before it is delivered.
 * Getters return copies taken under the lock.
 */
#include "PushKit.h"

#include "HVJSONKit.h"
#include "Paths.h"
#include "VRDLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMutexLocker>
#include <QRandomGenerator>

PushKit &PushKit::shared()
{
    static PushKit *kit = new PushKit; // lives until the process ends
    return *kit;
}

void PushKit::registerForRemoteNotificationTypes(int types, const QStringList &)
{
    // 32 random bytes from the system generator, filled as 8 quint32 words. The token is only
    // announced here, not stored.
    QByteArray token(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(token.data()), token.size() / 4);
    {
        QMutexLocker lock(&m_mutex);
        m_types = types;
    }
    // The platform answers a registration later, never inside the call.
    QMetaObject::invokeMethod(this, [this, token] { emit deviceTokenIssued(token); }, Qt::QueuedConnection);
}

void PushKit::setupWithOption(const QVariantMap &launchOptions)
{
    QMutexLocker lock(&m_mutex);
    m_launchOptions = launchOptions;
}

void PushKit::registerDeviceToken(const QByteArray &token)
{
    QMutexLocker lock(&m_mutex);
    m_deviceToken = token;
}

void PushKit::handleRemoteNotification(const QJsonObject &payload)
{
    QMutexLocker lock(&m_mutex);
    m_handled.append(payload);
}

void PushKit::setTags(const QSet<QString> &tags, const QString &alias)
{
    QMutexLocker lock(&m_mutex);
    m_tags = tags;
    m_alias = alias;
}

void PushKit::showLocalNotificationAtFront(const QVariantMap &notification, const QString &)
{
    {
        QMutexLocker lock(&m_mutex);
        m_local.append(notification);
    }
    // Emitted after the lock is released, so a slot may call localNotifications() without locking
    // the non-recursive mutex a second time.
    emit localNotificationShown(notification);
}

QString PushKit::inboxPath() const
{
    const QString path = Paths::home() + QStringLiteral("/PushInbox");
    // Created on every call, so the watcher, which can only watch an existing folder, and the scan
    // always find it.
    QDir().mkpath(path);
    return path;
}

void PushKit::startWatching()
{
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &PushKit::scanInbox);
    }
    // Dropping the old folder lets a restart follow a changed app home instead of watching both
    // folders.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_watcher->addPath(inboxPath());
    // Files already waiting are delivered now, because the watcher reports only later changes.
    scanInbox();
}

void PushKit::stopWatching()
{
    // Deleting null does nothing, so stopping twice is allowed; the next startWatching creates a
    // new watcher.
    delete m_watcher;
    m_watcher = nullptr;
}

void PushKit::deliver(const QJsonObject &payload)
{
    emit remoteNotificationReceived(payload);
}

// Files are taken in name order; one that is not a JSON object is kept as "<name>.bad".
void PushKit::scanInbox()
{
    const QDir inbox(inboxPath());
    // Files renamed to .bad no longer match *.json, so they are not read again.
    const QStringList names = inbox.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = inbox.filePath(name);
        QFile file(path);
        // A file that cannot be opened stays where it is and is tried again on the next change.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonValue payload = HVJSONKit::hv_objectFromJSONData(file.readAll());
        file.close();
        if (!payload.isObject()) {
            VRDLogError(QStringLiteral("push payload %1 is not a JSON object").arg(name));
            QFile::rename(path, path + QStringLiteral(".bad"));
            continue;
        }
        // Removing the file before delivering it means each file is delivered at most once.
        if (!QFile::remove(path)) {
            VRDLogError(QStringLiteral("push payload %1 could not be taken").arg(name));
            continue; // delivering it again on every change would repeat the message
        }
        deliver(payload.toObject());
    }
}

int PushKit::registeredTypes() const
{
    QMutexLocker lock(&m_mutex);
    return m_types;
}

QVariantMap PushKit::launchOptions() const
{
    QMutexLocker lock(&m_mutex);
    return m_launchOptions;
}

QByteArray PushKit::deviceToken() const
{
    QMutexLocker lock(&m_mutex);
    return m_deviceToken;
}

QSet<QString> PushKit::tags() const
{
    QMutexLocker lock(&m_mutex);
    return m_tags;
}

QString PushKit::alias() const
{
    QMutexLocker lock(&m_mutex);
    return m_alias;
}

QList<QJsonObject> PushKit::handledNotifications() const
{
    QMutexLocker lock(&m_mutex);
    return m_handled;
}

QList<QVariantMap> PushKit::localNotifications() const
{
    QMutexLocker lock(&m_mutex);
    return m_local;
}

void PushKit::reset()
{
    // Called before the lock is taken; the watcher is not among the fields the mutex guards.
    stopWatching();
    QMutexLocker lock(&m_mutex);
    m_types = 0;
    m_launchOptions.clear();
    m_deviceToken.clear();
    m_tags.clear();
    m_alias.clear();
    m_handled.clear();
    m_local.clear();
}

void PushKit::setApplicationIconBadgeNumber(int number)
{
    QMutexLocker lock(&m_mutex);
    m_badge = number;
}

int PushKit::applicationIconBadgeNumber() const
{
    QMutexLocker lock(&m_mutex);
    return m_badge;
}

void PushKit::cancelAllLocalNotifications()
{
    QMutexLocker lock(&m_mutex);
    m_local.clear();
}
