/*
 * Wraps libxml2 for reading service replies. parse turns a body into a document and refuses any
 * body that has a document type. performXPath runs an expression with the root's namespaces
 * registered and hands each matched node to a callback. The getters and checkForError then read
 * element text from the nodes found. Documents returned by parse belong to the caller, and the
 * nodes given to callbacks live only as long as their document.
 */
#include "WAXMLHelper.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

static QString fromXml(const xmlChar *text)
{
    // A null libxml string maps to a null QString; getElementValue turns that into an empty string
    // to mark an element that was found.
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

void WAXMLHelper::performXPath(const QString &xpath, xmlDocPtr document, const NodeBlock &block)
{
    // A document pointer can stand in for a node because a libxml document begins with the same
    // type field, and the node overload tells the two apart by it.
    performXPath(xpath, reinterpret_cast<xmlNodePtr>(document), block);
}

void WAXMLHelper::performXPath(const QString &xpath, xmlNodePtr node, const NodeBlock &block)
{
    // A null node, as from a failed parse, does nothing, so the parsers built on this return empty
    // lists for no document.
    if (!node)
        return;
    const bool isDocument = node->type == XML_DOCUMENT_NODE;
    xmlDocPtr doc = isDocument ? reinterpret_cast<xmlDocPtr>(node) : node->doc;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (!context)
        return;
    // For a document the search starts at the root element; for an element it starts at that
    // element, so relative expressions are taken from it.
    context->node = isDocument ? root : node;
    if (root) {
        // Only namespaces declared on the root are registered, so prefixes declared deeper cannot
        // be named in expressions.
        for (xmlNsPtr ns = root->nsDef; ns; ns = ns->next) {
            const xmlChar *prefix = ns->prefix ? ns->prefix : BAD_CAST "_default";
            xmlXPathRegisterNs(context, prefix, ns->href);
        }
    }
    const QByteArray expression = xpath.toUtf8();
    // An invalid expression or an unregistered prefix gives no node set, so the callback never
    // runs.
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST expression.constData(), context);
    if (result && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            block(result->nodesetval->nodeTab[i]);
    }
    // The node set is freed here, so a callback must not keep the set itself; the nodes belong to
    // the document.
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
}

QString WAXMLHelper::getElementValue(xmlNodePtr element, const QString &name)
{
    if (!element)
        return {};
    const QByteArray wanted = name.toUtf8();
    // Only direct children are searched, compared by local name without namespace, and the first
    // match wins.
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, BAD_CAST wanted.constData()) == 0) {
            xmlChar *content = xmlNodeGetContent(child);
            QString text = fromXml(content);
            xmlFree(content);
            // A found element with no text gives an empty, non-null string, which differs from the
            // null string returned when no element is found.
            return text.isNull() ? QStringLiteral("") : text;
        }
    }
    return {};
}

QString WAXMLHelper::getStringErrorValue(xmlNodePtr node)
{
    if (!node)
        return {};
    xmlChar *content = xmlNodeGetContent(node);
    QString text = fromXml(content);
    xmlFree(content);
    return text;
}

QString WAXMLHelper::getStringErrorValue(xmlDocPtr document)
{
    return getStringErrorValue(reinterpret_cast<xmlNodePtr>(document));
}

WAError WAXMLHelper::checkForError(xmlDocPtr document, qint64 statusCode)
{
    // No document or no root element gives a default-constructed WAError, meaning no error.
    xmlNodePtr root = document ? xmlDocGetRootElement(document) : nullptr;
    if (!root)
        return {};
    const QString rootName = fromXml(root->name);
    QString messageName, codeName, detailName;
    // An "Error" root is read through Message, Code and AuthenticationErrorDetail; an "error" root
    // is read through message and code, with no detail.
    if (rootName == QLatin1String("Error")) {
        messageName = QStringLiteral("Message");
        codeName = QStringLiteral("Code");
        detailName = QStringLiteral("AuthenticationErrorDetail");
    } else if (rootName == QLatin1String("error")) {
        messageName = QStringLiteral("message");
        codeName = QStringLiteral("code");
    } else {
        return {};
    }
    const QString message = getElementValue(root, messageName);
    // Without a message, only the domain and the status code are reported.
    if (message.isNull())
        return WAError(WACloudStorageErrorDomain, statusCode);
    QVariantMap info{{QStringLiteral("AzureReasonCode"), getElementValue(root, codeName)}};
    // The reason code is always in the info map, and it is empty when the element is missing.
    if (info.first().toString().isNull())
        info[QStringLiteral("AzureReasonCode")] = QStringLiteral("");
    const QString reason = detailName.isEmpty() ? QString() : getElementValue(root, detailName);
    return WAError(WACloudStorageErrorDomain, statusCode, message, reason.isNull() ? QString("") : reason, info);
}

namespace {

// Stops the parser at the document type's name, before its declarations.
void refuseDocumentType(void *context, const xmlChar *, const xmlChar *, const xmlChar *)
{
    // The SAX parser calls this on a DOCTYPE, and stopping there sets XML_ERR_USER_STOP, which
    // parse checks.
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

} // namespace

xmlDocPtr WAXMLHelper::parse(const QByteArray &data, bool *refused)
{
    if (refused)
        *refused = false;
    if (data.isEmpty())
        return nullptr;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return nullptr;
    // The handler is set on the context's own SAX table before reading starts, so it covers the
    // whole body.
    context->sax->internalSubset = refuseDocumentType;
    // No network access, no error chatter on stderr, entities neither substituted nor loaded.
    const int options = XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NONET | XML_PARSE_NOERROR
        | XML_PARSE_NOWARNING;
    xmlDocPtr document = xmlCtxtReadMemory(context, data.constData(), int(data.size()), nullptr, nullptr, options);
    // A stop by the handler, or a document that still ended up with a subset, counts as refused;
    // that document is freed so none is returned.
    const bool documentType =
        context->errNo == XML_ERR_USER_STOP || (document && (document->intSubset || document->extSubset));
    xmlFreeParserCtxt(context);
    if (documentType) {
        xmlFreeDoc(document);
        document = nullptr;
    }
    if (refused)
        *refused = documentType;
    return document;
}

void WAXMLHelper::parseAtomPub(xmlDocPtr document, const std::function<void(const WAAtomPubEntry &)> &block)
{
    // The prefix works only when the feed's root declares a default namespace; without one, no
    // entries are reported.
    performXPath(QStringLiteral("/_default:feed/_default:entry"), document,
                 [&block](xmlNodePtr node) { block(WAAtomPubEntry(node)); });
}
