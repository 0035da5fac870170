#pragma once

#include <QString>

#include <memory>

// One message read from a queue. A taken message carries the pop receipt that deletes it; a
// peeked one has none.
class WAQueueMessage
{
public:
    using Ptr = std::shared_ptr<WAQueueMessage>;

    // `messageText` is the service's Base64 of the text's UTF-8 bytes; a text that does not
    // decode to UTF-8 leaves the message without text.
    WAQueueMessage(const QString &messageId, const QString &insertionTime, const QString &expirationTime,
                   const QString &popReceipt, const QString &timeNextVisible, const QString &messageText,
                   qint64 dequeueCount = 0);

    QString messageId() const { return m_messageId; }
    QString insertionTime() const { return m_insertionTime; }
    QString expirationTime() const { return m_expirationTime; }
    QString popReceipt() const { return m_popReceipt; }
    QString timeNextVisible() const { return m_timeNextVisible; }
    qint64 dequeueCount() const { return m_dequeueCount; }
    QString description() const;

    QString messageText;

private:
    QString m_messageId;
    QString m_insertionTime;
    QString m_expirationTime;
    QString m_popReceipt;
    QString m_timeNextVisible;
    qint64 m_dequeueCount = 0;
};
