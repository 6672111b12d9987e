// The owners' deleters and the document extras.
#include "platform/XmlOwners.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>
#include <libxml/xpath.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>

void XmlDeleter::operator()(_xmlDoc* doc) const noexcept
{
    if (doc == nullptr)
        return;
    // The extras live in _private and belong to the document; they are deleted before xmlFreeDoc
    // so that nothing is left behind in memory.
    delete static_cast<XmlDocExtras*>(doc->_private);
    doc->_private = nullptr;
    xmlFreeDoc(doc);
}

void XmlDeleter::operator()(_xmlNode* node) const noexcept
{
    // xmlFreeNode frees the node with its children and properties; a node that is still linked
    // into a tree should be unlinked first.
    xmlFreeNode(node);
}

void XmlDeleter::operator()(_xmlXPathContext* context) const noexcept
{
    xmlXPathFreeContext(context);
}

void XmlDeleter::operator()(_xmlXPathObject* object) const noexcept
{
    xmlXPathFreeObject(object);
}

void XmlDeleter::operator()(_xmlXPathCompExpr* expression) const noexcept
{
    xmlXPathFreeCompExpr(expression);
}

void XmlDeleter::operator()(_xmlParserCtxt* context) const noexcept
{
    xmlFreeParserCtxt(context);
}

void XmlDeleter::operator()(_xsltStylesheet* stylesheet) const noexcept
{
    xsltFreeStylesheet(stylesheet);
}

void XmlDeleter::operator()(_xsltTransformContext* context) const noexcept
{
    xsltFreeTransformContext(context);
}

void XmlDeleter::operator()(unsigned char* text) const noexcept
{
    xmlFree(text);
}

const XmlDocExtras* FindXmlDocExtras(const _xmlDoc* doc)
{
    // Yields null for a null document and for one whose extras were never made; it never
    // allocates.
    return doc != nullptr ? static_cast<const XmlDocExtras*>(doc->_private) : nullptr;
}

XmlDocExtras& GetXmlDocExtras(_xmlDoc* doc)
{
    // Made on the first request; XmlDeleter deletes it together with the document.
    if (doc->_private == nullptr)
        doc->_private = new XmlDocExtras;
    return *static_cast<XmlDocExtras*>(doc->_private);
}
