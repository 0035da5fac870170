/*
 * Renders the request for logs: the container's description, the prefix, the continuation's next
 * marker, Y or N for flat listing, and the page size.
 */
#include "WABlobFetchRequest.h"

QString WABlobFetchRequest::description() const
{
    return QStringLiteral("BlobFetchRequest { container = %1, prefix = %2, resultContinuation = %3, "
                          "useFlatListing = %4, maxResut = %5 }")
        .arg(m_container ? m_container->description() : QString(), prefix,
             resultContinuation ? resultContinuation->nextMarker() : QString(),
             QString(QLatin1Char(useFlatListing ? 'Y' : 'N')))
        .arg(maxResult);
}
