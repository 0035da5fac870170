#pragma once

#include "WABlob.h"

#include <libxml/tree.h>

#include <QList>

// Blobs of a listing reply, in document order; empty for no document.
class WABlobParser
{
public:
    static QList<WABlob::Ptr> loadBlobs(xmlDocPtr document, const QString &containerName);
};
