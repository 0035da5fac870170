#pragma once

#include "WAAtomPubEntry.h"
#include "WAError.h"

#include <libxml/tree.h>

#include <QString>

#include <functional>

// Reading the storage service's XML replies with libxml2 and XPath. The namespaces declared on
// the root element are registered under their prefixes, the default one under "_default".
class WAXMLHelper
{
public:
    using NodeBlock = std::function<void(xmlNodePtr node)>;

    static void performXPath(const QString &xpath, xmlDocPtr document, const NodeBlock &block);
    // The node may be a document or an element.
    static void performXPath(const QString &xpath, xmlNodePtr node, const NodeBlock &block);
    // Text of the first child element named exactly `name`; a null string when there is none.
    static QString getElementValue(xmlNodePtr element, const QString &name);
    // The whole text content of a document or node; a null string for none.
    static QString getStringErrorValue(xmlNodePtr node);
    static QString getStringErrorValue(xmlDocPtr document);
    // An error for an "Error" or "error" root element, else no error.
    static WAError checkForError(xmlDocPtr document, qint64 statusCode);
    // Each entry of an Atom feed ("/_default:feed/_default:entry"), in document order.
    static void parseAtomPub(xmlDocPtr document, const std::function<void(const WAAtomPubEntry &entry)> &block);
    // Parses a reply body; nullptr when it is not XML. Free with xmlFreeDoc. Storage replies
    // never carry a document type: a body that does is refused (nullptr, `refused` set) before
    // any of its declarations is read, so no entity is ever expanded or fetched.
    static xmlDocPtr parse(const QByteArray &data, bool *refused = nullptr);
};
