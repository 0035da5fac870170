#pragma once

#include "WABlob.h"

#include <libxml/tree.h>

#include <QList>

// Blobs of a listing reply, in document order; empty for no document.
class WABlobParser
{
public:
    static QList<WABlob::Ptr> loadBlobs(xmlDocPtr document, const QString &containerName);
    // A storage proxy's listing: one blob per element three levels below the root, with Name,
    // Url and Properties (default namespace); no content type and no metadata.
    static QList<WABlob::Ptr> loadBlobsForProxy(xmlDocPtr document, const QString &containerName);
};
