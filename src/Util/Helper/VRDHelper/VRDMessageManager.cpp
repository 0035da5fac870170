/*
 * Keeps pushed "aps" payloads in the SQLite table t_message and a cached list of them for the
 * screens. The database queue opens on the first call, and every read or write then runs inside
 * it; a failed write is logged with its SQL. m_mutex guards only the queue pointer and the list
 * pointer, not the list's contents. Saving a payload and marking all read both post the fresh
 * unread count, so listeners can recount after each change.
 */
#include "VRDMessageManager.h"

#include "DatabaseQueue.h"
#include "HVJSONKit.h"
#include "NotificationCenter.h"
#include "Paths.h"
#include "VRDLog.h"

#include <QMutexLocker>

namespace {
// An insert writes only aps; read starts at 0, and date takes SQLite's CURRENT_TIMESTAMP, a UTC
// "YYYY-MM-DD HH:MM:SS" text that VRDMessage::dateFormatter parses back.
const char *const kCreateTable =
    "CREATE TABLE IF NOT EXISTS \"t_message\" (\"msgId\" INTEGER PRIMARY KEY  AUTOINCREMENT  NOT NULL , "
    "\"msgNo\" TEXT UNIQUE , \"userId\" TEXT, \"aps\" TEXT, \"date\" DATETIME DEFAULT CURRENT_TIMESTAMP,\"read\" "
    "BOOL DEFAULT 0)";
}

VRDMessageManager &VRDMessageManager::sharedManager()
{
    // Never deleted, so no destructor runs at process exit.
    static VRDMessageManager *manager = new VRDMessageManager; // lives until the process ends
    return *manager;
}

void VRDMessageManager::resetShared()
{
    VRDMessageManager &m = sharedManager();
    QMutexLocker lock(&m.m_mutex);
    // The next dbQueue call opens the database again under the current Documents path; callers
    // that still hold the old list keep it.
    m.m_queue.reset();
    m.m_messages = std::make_shared<VRDMessageList>();
}

std::shared_ptr<DatabaseQueue> VRDMessageManager::dbQueue()
{
    QStringList errors;
    std::shared_ptr<DatabaseQueue> queue;
    {
        QMutexLocker lock(&m_mutex);
        if (m_queue)
            return m_queue;
        m_queue = std::make_shared<DatabaseQueue>(Paths::documents() + QStringLiteral("/.Message.sqlite"));
        queue = m_queue;
        // A queue that failed to open is kept all the same; only resetShared drops it.
        if (!queue->isOpen())
            errors << QStringLiteral("open .Message.sqlite error:%1").arg(queue->openError());
        queue->inDatabase([&](Database &db) { db.prepareTable(QStringLiteral("t_message"), kCreateTable, {}, &errors); });
    }
    // Errors are logged only after the lock is released, so logging never runs while m_mutex is
    // held.
    for (const QString &e : std::as_const(errors))
        VRDLogError(e);
    return queue;
}

bool VRDMessageManager::update(const QString &sql, const QVariantList &args)
{
    bool ok = false;
    // This message stays if the callback does not run.
    QString error = QStringLiteral("database not open");
    dbQueue()->inDatabase([&](Database &db) {
        ok = db.executeUpdate(sql, args);
        error = db.lastErrorMessage();
    });
    if (!ok)
        VRDLogError(QStringLiteral("%1 error:%2").arg(sql, error));
    return ok;
}

bool VRDMessageManager::saveAps(const QJsonValue &aps)
{
    if (!aps.isObject())
        return false;
    const bool ok = update(QStringLiteral("INSERT INTO t_message(aps) VALUES(?)"),
                           {HVJSONKit::hv_JSONString(aps)});
    // Posted whether or not the insert succeeded.
    postNoReadCount();
    return ok;
}

std::shared_ptr<VRDMessageList> VRDMessageManager::allMessage()
{
    QList<QVariantMap> rows;
    dbQueue()->inDatabase([&](Database &db) {
        rows = db.executeQuery(QStringLiteral("SELECT * FROM t_message ORDER BY date DESC"));
    });
    auto list = std::make_shared<VRDMessageList>();
    for (const QVariantMap &row : std::as_const(rows)) {
        auto message = std::make_shared<VRDMessage>();
        message->setMsgId(qint32(row.value(QStringLiteral("msgId")).toLongLong()));
        message->setAps(HVJSONKit::hv_objectFromJSONString(row.value(QStringLiteral("aps")).toString()).toObject());
        QDateTime date = QDateTime::fromString(row.value(QStringLiteral("date")).toString(),
                                               VRDMessage::dateFormatter());
        // The column text carries no zone but holds UTC, so only the spec is set and the clock
        // value stays as read.
        date.setTimeSpec(Qt::UTC);
        message->setDate(date);
        list->append(message);
    }
    // Replaces the cached list, so lists handed out earlier no longer follow later removals.
    setMessages(list);
    return list;
}

bool VRDMessageManager::removeMessage(const std::shared_ptr<VRDMessage> &message)
{
    if (!message)
        return false;
    if (!update(QStringLiteral("DELETE FROM t_message WHERE msgId=?"), {message->msgId()}))
        return false;
    const auto list = messages();
    list->removeIf([&](const std::shared_ptr<VRDMessage> &m) { return m->msgId() == message->msgId(); });
    return true;
}

bool VRDMessageManager::removeAllMessage()
{
    if (!update(QStringLiteral("DELETE FROM t_message")))
        return false;
    messages()->clear();
    return true;
}

qint32 VRDMessageManager::noReadCount()
{
    QList<QVariantMap> rows;
    dbQueue()->inDatabase([&](Database &db) {
        rows = db.executeQuery(QStringLiteral("SELECT count(*) AS n FROM t_message WHERE read=0"));
    });
    // An empty result, such as from a failed query, counts as 0.
    return rows.isEmpty() ? 0 : qint32(rows.first().value(QStringLiteral("n")).toLongLong());
}

bool VRDMessageManager::setHasReadAll()
{
    const bool ok = update(QStringLiteral("UPDATE  t_message SET read=1"));
    postNoReadCount();
    return ok;
}

void VRDMessageManager::postNoReadCount()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("VRDNoReadChangeNotification"),
                                             {{QStringLiteral("count"), noReadCount()}});
}

std::shared_ptr<VRDMessageList> VRDMessageManager::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

void VRDMessageManager::setMessages(std::shared_ptr<VRDMessageList> messages)
{
    QMutexLocker lock(&m_mutex);
    // A null list becomes an empty one, so messages() never returns null.
    m_messages = messages ? std::move(messages) : std::make_shared<VRDMessageList>();
}
