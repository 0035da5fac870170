/*
 * Turns a queue read reply into message objects. Each QueueMessage element under the
 * QueueMessagesList root gives one message, and its fields come from the child elements of those
 * names.
 */
#include "WAQueueMessageParser.h"

#include "WAXMLHelper.h"

QList<WAQueueMessage::Ptr> WAQueueMessageParser::loadQueueMessages(xmlDocPtr document)
{
    QList<WAQueueMessage::Ptr> messages;
    WAXMLHelper::performXPath(QStringLiteral("/QueueMessagesList/QueueMessage"), document, [&](xmlNodePtr node) {
        const auto text = [node](const char *name) { return WAXMLHelper::getElementValue(node, QLatin1String(name)); };
        // A missing or non-numeric DequeueCount becomes 0 through toLongLong, and a missing text
        // field is a null string.
        messages << std::make_shared<WAQueueMessage>(text("MessageId"), text("InsertionTime"), text("ExpirationTime"),
                                                     text("PopReceipt"), text("TimeNextVisible"), text("MessageText"),
                                                     text("DequeueCount").toLongLong());
    });
    return messages;
}
