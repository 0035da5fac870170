/*
 * Turns parsed storage XML replies into WABlobContainer objects. It handles a container listing
 * with each entry's properties and metadata, the listing's continuation marker, a proxy's listing
 * with names and addresses only, and a proxy's single address that carries a shared access
 * signature. Each function reads only the document it is given and keeps no state.
 */
#include "WAContainerParser.h"

#include "WAXMLHelper.h"

QList<WABlobContainer::Ptr> WAContainerParser::loadContainers(xmlDocPtr document)
{
    QList<WABlobContainer::Ptr> containers;
    WAXMLHelper::performXPath(QStringLiteral("/EnumerationResults/Containers/Container"), document,
                              [&containers](xmlNodePtr node) {
        auto container = std::make_shared<WABlobContainer>(WAXMLHelper::getElementValue(node, "Name"),
                                                           WAXMLHelper::getElementValue(node, "Url"));
        QVariantMap properties;
        // Only Etag and Last-Modified are copied. An entry without a Properties element still gets
        // an empty map.
        WAXMLHelper::performXPath(QStringLiteral("Properties"), node, [&properties](xmlNodePtr props) {
            properties.insert(QStringLiteral("Etag"), WAXMLHelper::getElementValue(props, "Etag"));
            properties.insert(QStringLiteral("Last-Modified"), WAXMLHelper::getElementValue(props, "Last-Modified"));
        });
        container->setProperties(properties);
        // Each child of Metadata becomes one value, with its text as the first argument and its
        // element name as the second.
        WAXMLHelper::performXPath(QStringLiteral("Metadata/*"), node, [&container](xmlNodePtr entry) {
            container->setValue(WAXMLHelper::getStringErrorValue(entry),
                                QString::fromUtf8(reinterpret_cast<const char *>(entry->name)));
        });
        containers.append(container);
    });
    return containers;
}

QString WAContainerParser::retrieveMarker(xmlDocPtr document)
{
    QString marker;
    WAXMLHelper::performXPath(QStringLiteral("/EnumerationResults/NextMarker"), document,
                              [&marker](xmlNodePtr node) { marker = WAXMLHelper::getStringErrorValue(node); });
    // An empty NextMarker element is turned into a null string, so an absent marker and an empty
    // one both read as a finished listing.
    return marker.isEmpty() ? QString() : marker;
}

QList<WABlobContainer::Ptr> WAContainerParser::loadContainersForProxy(xmlDocPtr document)
{
    QList<WABlobContainer::Ptr> containers;
    WAXMLHelper::performXPath(
        QStringLiteral("/_default:CloudBlobContainerCollection/_default:Containers/_default:Container"), document,
        [&containers](xmlNodePtr node) {
            containers.append(std::make_shared<WABlobContainer>(WAXMLHelper::getElementValue(node, "Name"),
                                                                WAXMLHelper::getElementValue(node, "Url")));
        });
    return containers;
}

WABlobContainer::Ptr WAContainerParser::retrieveContainerWithSharedAccessSigniture(xmlDocPtr document)
{
    const QString text = WAXMLHelper::getStringErrorValue(document).trimmed();
    const qsizetype query = text.indexOf(QLatin1Char('?'));
    const QString address = query < 0 ? text : text.left(query);
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid() || url.isRelative())
        return nullptr;
    const QString name = url.path().section(QLatin1Char('/'), -1);
    return std::make_shared<WABlobContainer>(name, address, query < 0 ? QString() : text.mid(query + 1));
}
