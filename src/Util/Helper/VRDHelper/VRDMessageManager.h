#pragma once

#include "VRDMessage.h"

#include <QJsonValue>
#include <QList>
#include <QMutex>

#include <memory>

class DatabaseQueue;

using VRDMessageList = QList<std::shared_ptr<VRDMessage>>;

// The stored push payloads: t_message in ".Message.sqlite" (Documents), their unread count and
// its announcement "VRDNoReadChangeNotification" {"count"}.
class VRDMessageManager
{
public:
    static VRDMessageManager &sharedManager();
    // Tests point the app home elsewhere; the store then reopens its database there.
    static void resetShared();

    // Stores one "aps" dictionary (anything else stores nothing and posts nothing), then posts
    // the unread count. False when the row could not be written (logged).
    bool saveAps(const QJsonValue &aps);
    // Every message, newest first. The list is shared with the store, so later removals
    // change the caller's list too.
    std::shared_ptr<VRDMessageList> allMessage();
    // A message stays in the list when its row could not be deleted.
    bool removeMessage(const std::shared_ptr<VRDMessage> &message);
    bool removeAllMessage();
    qint32 noReadCount();
    bool setHasReadAll();

    std::shared_ptr<VRDMessageList> messages() const;
    void setMessages(std::shared_ptr<VRDMessageList> messages);

private:
    VRDMessageManager() = default;
    std::shared_ptr<DatabaseQueue> dbQueue();
    bool update(const QString &sql, const QVariantList &args = {});
    void postNoReadCount();

    mutable QMutex m_mutex; // guards the queue and the list pointer
    std::shared_ptr<DatabaseQueue> m_queue;
    std::shared_ptr<VRDMessageList> m_messages = std::make_shared<VRDMessageList>();
};
