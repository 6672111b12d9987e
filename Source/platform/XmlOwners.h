// Owners of libxml2 and libxslt objects, and what the program keeps with a document.
//
// The engine's types are only declared here, so holders of these pointers never see the
// engine's headers. A document owner also frees the extras kept on the document's _private
// field; copies made by the engine do not carry them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
struct _xmlXPathContext;
struct _xmlXPathObject;
struct _xmlXPathCompExpr;
struct _xmlParserCtxt;
struct _xsltStylesheet;
struct _xsltTransformContext;

// One overload per engine type: the unique_ptr picks the one for its pointer.
struct XmlDeleter {
    void operator()(_xmlDoc* doc) const noexcept;
    // A node that no document holds (a detached one); frees its subtree too.
    void operator()(_xmlNode* node) const noexcept;
    void operator()(_xmlXPathContext* context) const noexcept;
    void operator()(_xmlXPathObject* object) const noexcept;
    void operator()(_xmlXPathCompExpr* expression) const noexcept;
    void operator()(_xmlParserCtxt* context) const noexcept;
    // A compiled stylesheet also frees the document it was compiled from.
    void operator()(_xsltStylesheet* stylesheet) const noexcept;
    void operator()(_xsltTransformContext* context) const noexcept;
    // Strings the engine allocated (xmlChar).
    void operator()(unsigned char* text) const noexcept;
};

using XmlDocPtr = std::unique_ptr<_xmlDoc, XmlDeleter>;
using XmlNodePtr = std::unique_ptr<_xmlNode, XmlDeleter>;
using XPathContextPtr = std::unique_ptr<_xmlXPathContext, XmlDeleter>;
using XPathObjectPtr = std::unique_ptr<_xmlXPathObject, XmlDeleter>;
using XPathCompExprPtr = std::unique_ptr<_xmlXPathCompExpr, XmlDeleter>;
using XmlParserCtxtPtr = std::unique_ptr<_xmlParserCtxt, XmlDeleter>;
using XsltStylesheetPtr = std::unique_ptr<_xsltStylesheet, XmlDeleter>;
using XsltTransformContextPtr = std::unique_ptr<_xsltTransformContext, XmlDeleter>;
using XmlCharPtr = std::unique_ptr<unsigned char, XmlDeleter>;

// A stylesheet parameter recorded for the next transforms: a text passed as a string, or an
// expression (digits, "true()", "false()") that the engine evaluates.
struct XslParamValue {
    std::string name;
    std::string value;
    bool expression = false;
};

// Kept with a document so that code given any node of it finds them.
struct XmlDocExtras {
    bool preserveWhiteSpace = false;
    // Prefix and namespace name registered for every XPath over the document.
    std::vector<std::pair<std::string, std::string>> namespaces;
    // Parameters recorded on a stylesheet document, by name, each name once.
    std::vector<XslParamValue> params;
};

// The document's extras; null when it has none.
const XmlDocExtras* FindXmlDocExtras(const _xmlDoc* doc);
// The document's extras, made on first use. Only for documents an XmlDocPtr owns.
XmlDocExtras& GetXmlDocExtras(_xmlDoc* doc);
