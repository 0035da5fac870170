#include "WABlobParser.h"

#include "WAXMLHelper.h"

static const char *const kProperties[] = {
    "BlobType",     "Cache-Control", "Content-Encoding", "Content-Language", "Content-Length",          "Content-MD5",
    "Content-Type", "Etag",          "Last-Modified",    "LeaseStatus",      "x-ms-blob-sequence-number",
};

QList<WABlob::Ptr> WABlobParser::loadBlobs(xmlDocPtr document, const QString &containerName)
{
    QList<WABlob::Ptr> blobs;
    WAXMLHelper::performXPath(QStringLiteral("/EnumerationResults/Blobs/Blob"), document, [&](xmlNodePtr node) {
        auto blob = std::make_shared<WABlob>(WAXMLHelper::getElementValue(node, QStringLiteral("Name")),
                                             WAXMLHelper::getElementValue(node, QStringLiteral("Url")),
                                             containerName);
        QVariantMap properties;
        WAXMLHelper::performXPath(QStringLiteral("Properties"), node, [&properties](xmlNodePtr props) {
            for (const char *name : kProperties) {
                const QString value = WAXMLHelper::getElementValue(props, QLatin1String(name));
                if (!value.isNull())
                    properties.insert(QLatin1String(name), value);
            }
        });
        blob->setProperties(properties);
        blob->setContentType(properties.value(QStringLiteral("Content-Type")).toString());
        WAXMLHelper::performXPath(QStringLiteral("Metadata/*"), node, [&blob](xmlNodePtr entry) {
            blob->setValue(WAXMLHelper::getStringErrorValue(entry),
                           QString::fromUtf8(reinterpret_cast<const char *>(entry->name)));
        });
        blobs.append(blob);
    });
    return blobs;
}
