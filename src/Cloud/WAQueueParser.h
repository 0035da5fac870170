#pragma once

#include "WAQueue.h"

#include <libxml/tree.h>

#include <QList>

// Queues of a listing reply, in document order; empty for no document.
class WAQueueParser
{
public:
    static QList<WAQueue::Ptr> loadQueues(xmlDocPtr document);
};
