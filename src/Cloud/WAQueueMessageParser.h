#pragma once

#include "WAQueueMessage.h"

#include <libxml/tree.h>

#include <QList>

// Messages of a read, in document order; empty for no document.
class WAQueueMessageParser
{
public:
    static QList<WAQueueMessage::Ptr> loadQueueMessages(xmlDocPtr document);
};
