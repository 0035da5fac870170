#pragma once

#include "WABlobContainer.h"

#include <libxml/tree.h>

#include <QList>

class WAContainerParser
{
public:
    // The containers of a listing reply, in listing order; empty for no document.
    static QList<WABlobContainer::Ptr> loadContainers(xmlDocPtr document);
    // The continuation marker, or a null string when the listing is complete.
    static QString retrieveMarker(xmlDocPtr document);
};
