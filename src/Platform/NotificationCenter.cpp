/*
 * Keeps a mutex-guarded list of observer entries, each holding a token, an owner, a name, a
 * callback and a shared "alive" flag. Removal clears that flag before erasing the entry, so a post
 * that already copied the entry's flag sees it cleared. post copies the matching callbacks and
 * flags under the lock, then calls them with the lock released and re-reads each flag just before
 * its call. Because the lock is not held during a call, callbacks can add or remove observers
 * without blocking on the same mutex.
 */
#include "NotificationCenter.h"

#include <QMutexLocker>

#include <algorithm>

NotificationCenter &NotificationCenter::defaultCenter()
{
    // A function-local static: it is built on the first call, and C++ makes that first
    // construction thread-safe.
    static NotificationCenter center;
    return center;
}

quint64 NotificationCenter::addObserver(const void *owner, const QString &name, Callback callback)
{
    QMutexLocker lock(&m_mutex);
    // Tokens start at 1 and each call takes the next one.
    const quint64 token = m_next++;
    m_entries.push_back({token, owner, name, std::move(callback), std::make_shared<bool>(true)});
    return token;
}

template<typename Vec, typename Pred>
static void removeWhere(Vec &entries, Pred pred)
{
    // The flags are cleared first. A running post keeps its own copy of the shared flag, so it
    // outlives the erased entry and still reads false.
    for (auto &e : entries) {
        if (pred(e))
            *e.alive = false;
    }
    entries.erase(std::remove_if(entries.begin(), entries.end(), pred), entries.end());
}

void NotificationCenter::removeObserver(quint64 token)
{
    QMutexLocker lock(&m_mutex);
    removeWhere(m_entries, [token](const Entry &e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const void *owner)
{
    QMutexLocker lock(&m_mutex);
    removeWhere(m_entries, [owner](const Entry &e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void *owner, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    removeWhere(m_entries, [&](const Entry &e) { return e.owner == owner && e.name == name; });
}

bool NotificationCenter::isObserving(const void *owner, const QString &name)
{
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry &e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo, const void *object)
{
    // Copies of the callbacks are taken here so that they can be called after the lock is
    // released.
    std::vector<std::pair<Callback, std::shared_ptr<bool>>> targets;
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry &e : m_entries) {
            if (e.name == name)
                targets.emplace_back(e.callback, e.alive);
        }
    }
    // One notification is built and handed to every callback of this post.
    const Notification note{name, object, userInfo};
    for (auto &[callback, alive] : targets) {
        // An observer removed by an earlier callback of this post is not called.
        bool stillThere;
        {
            QMutexLocker lock(&m_mutex);
            stillThere = *alive;
        }
        if (stillThere)
            callback(note);
    }
}
