/*
 * Reads an Atom entry through the XML helpers: the value of its id element, and each child of
 * content/m:properties passed to the block.
 */
#include "WAAtomPubEntry.h"

#include "WAXMLHelper.h"

QString WAAtomPubEntry::identity() const
{
    return WAXMLHelper::getElementValue(m_node, QStringLiteral("id"));
}

void WAAtomPubEntry::processContentPropertiesWithBlock(
    const std::function<void(const QString &, const QString &)> &block) const
{
    WAXMLHelper::performXPath(QStringLiteral("_default:content/m:properties/*"), m_node, [&block](xmlNodePtr property) {
        // libxml's name is the element's local name, without its prefix, so "d:Title" reaches the
        // block as "Title".
        block(QString::fromUtf8(reinterpret_cast<const char *>(property->name)),
              WAXMLHelper::getStringErrorValue(property));
    });
}
