/*
 * Builds one queue object for each Queue element of an enumeration reply, from its Name and Url
 * children; a missing child gives a null string.
 */
#include "WAQueueParser.h"

#include "WAXMLHelper.h"

QList<WAQueue::Ptr> WAQueueParser::loadQueues(xmlDocPtr document)
{
    QList<WAQueue::Ptr> queues;
    WAXMLHelper::performXPath(QStringLiteral("/EnumerationResults/Queues/Queue"), document, [&](xmlNodePtr node) {
        queues << std::make_shared<WAQueue>(WAXMLHelper::getElementValue(node, QStringLiteral("Name")),
                                            WAXMLHelper::getElementValue(node, QStringLiteral("Url")));
    });
    return queues;
}
