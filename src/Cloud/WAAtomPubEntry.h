#pragma once

#include <libxml/tree.h>

#include <QString>

#include <functional>

// A view of one Atom entry of a reply; valid only while the reply document lives.
class WAAtomPubEntry
{
public:
    explicit WAAtomPubEntry(xmlNodePtr node)
        : m_node(node)
    {
    }

    QString identity() const;
    // Each property of content/m:properties: its local name and whole text, in document order.
    void processContentPropertiesWithBlock(const std::function<void(const QString &name, const QString &value)> &block) const;

private:
    xmlNodePtr m_node;
};
