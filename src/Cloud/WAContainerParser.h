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

    // Storage proxy replies. A listing: the containers at
    // /CloudBlobContainerCollection/Containers/Container in the document's default namespace.
    static QList<WABlobContainer::Ptr> loadContainersForProxy(xmlDocPtr document);
    // A container's reply: its whole text is the container's address with the shared access
    // signature as query ("https://host/container?sv=...&sig=..."). nullptr without a document
    // or without an address.
    static WABlobContainer::Ptr retrieveContainerWithSharedAccessSigniture(xmlDocPtr document);
};
