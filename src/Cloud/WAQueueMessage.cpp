/*
 * Builds a queue message from the service's fields and decodes its text from Base64 and then
 * strict UTF-8. If either step fails, messageText stays empty.
 */
#include "WAQueueMessage.h"

#include "WASimpleBase64.h"

#include <QStringDecoder>

WAQueueMessage::WAQueueMessage(const QString &messageId, const QString &insertionTime,
                               const QString &expirationTime, const QString &popReceipt,
                               const QString &timeNextVisible, const QString &messageText, qint64 dequeueCount)
    : m_messageId(messageId)
    , m_insertionTime(insertionTime)
    , m_expirationTime(expirationTime)
    , m_popReceipt(popReceipt)
    , m_timeNextVisible(timeNextVisible)
    , m_dequeueCount(dequeueCount)
{
    const std::optional<QByteArray> bytes = WASimpleBase64::dataWithBase64DecodedString(messageText);
    if (!bytes)
        return;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(*bytes);
    // A decode error anywhere drops the whole text. No partially decoded text is kept.
    if (!utf8.hasError())
        this->messageText = text;
}

QString WAQueueMessage::description() const
{
    // The six-argument arg() fills %1 to %6, leaving %7 for the count in the second arg() call.
    return QStringLiteral("QueueMessage { messageId = %1, insertionTime = %2, expirationTime = %3, popReceipt = %4, "
                          "timeNextVisible = %5, messageText = %6 dequeueCount = %7 }")
        .arg(m_messageId, m_insertionTime, m_expirationTime, m_popReceipt, m_timeNextVisible, messageText)
        .arg(m_dequeueCount);
}
