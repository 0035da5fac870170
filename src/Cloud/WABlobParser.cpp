/*
 * Turns a blob listing document into WABlob objects, each with its name, Url, container name and
 * whichever known properties its entry carries. Service listings read
 * /EnumerationResults/Blobs/Blob and also take the content type and each Metadata child. Proxy
 * listings take every third-level element and read properties through the _default prefix.
 */
#include "WABlobParser.h"

#include "WAXMLHelper.h"

// The property names looked up under each entry; only those found are kept.
static const char *const kProperties[] = {
    "BlobType",     "Cache-Control", "Content-Encoding", "Content-Language", "Content-Length",          "Content-MD5",
    "Content-Type", "Etag",          "Last-Modified",    "LeaseStatus",      "x-ms-blob-sequence-number",
};

static QVariantMap propertiesOf(xmlNodePtr props)
{
    QVariantMap properties;
    for (const char *name : kProperties) {
        const QString value = WAXMLHelper::getElementValue(props, QLatin1String(name));
        // A null value leaves the key out of the map.
        if (!value.isNull())
            properties.insert(QLatin1String(name), value);
    }
    return properties;
}

// A blob of a listing: name, address and the properties found at `propertiesPath`.
static WABlob::Ptr blobFrom(xmlNodePtr node, const QString &containerName, const QString &propertiesPath)
{
    auto blob = std::make_shared<WABlob>(WAXMLHelper::getElementValue(node, QStringLiteral("Name")),
                                         WAXMLHelper::getElementValue(node, QStringLiteral("Url")), containerName);
    QVariantMap properties;
    // Each matching node replaces the map, so the last match wins; with no match the properties
    // stay empty.
    WAXMLHelper::performXPath(propertiesPath, node, [&properties](xmlNodePtr props) { properties = propertiesOf(props); });
    blob->setProperties(properties);
    return blob;
}

QList<WABlob::Ptr> WABlobParser::loadBlobs(xmlDocPtr document, const QString &containerName)
{
    QList<WABlob::Ptr> blobs;
    WAXMLHelper::performXPath(QStringLiteral("/EnumerationResults/Blobs/Blob"), document, [&](xmlNodePtr node) {
        WABlob::Ptr blob = blobFrom(node, containerName, QStringLiteral("Properties"));
        blob->setContentType(blob->properties().value(QStringLiteral("Content-Type")).toString());
        WAXMLHelper::performXPath(QStringLiteral("Metadata/*"), node, [&blob](xmlNodePtr entry) {
            // The metadata key is the element's own name, e.g. <Color>red</Color> gives Color =
            // red.
            blob->setValue(WAXMLHelper::getStringErrorValue(entry),
                           QString::fromUtf8(reinterpret_cast<const char *>(entry->name)));
        });
        blobs.append(blob);
    });
    return blobs;
}

QList<WABlob::Ptr> WABlobParser::loadBlobsForProxy(xmlDocPtr document, const QString &containerName)
{
    QList<WABlob::Ptr> blobs;
    WAXMLHelper::performXPath(QStringLiteral("/*/*/*"), document, [&](xmlNodePtr node) {
        // Proxy entries get no content type or metadata.
        blobs.append(blobFrom(node, containerName, QStringLiteral("_default:Properties")));
    });
    return blobs;
}
