// Tree helpers that the XML layer's own files share. Included only by them: it brings in the
// engine's headers, which no other code may see.
#pragma once

#include <libxml/tree.h>
#include <string>
#include <string_view>

inline const xmlChar* XmlChars(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

inline std::string FromXmlChars(const xmlChar* text)
{
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

inline bool IsDocumentNode(const xmlNode* node)
{
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// The document a node belongs to; the node itself for a document node.
inline xmlDocPtr DocumentOf(xmlNodePtr node)
{
    return IsDocumentNode(node) ? reinterpret_cast<xmlDocPtr>(node) : node->doc;
}

// "prefix:name", or the name alone without a namespace prefix.
std::string QualifiedName(const xmlNode* node);

// The element's attribute of that qualified name; null when it has none.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view qualifiedName);

// Sets an attribute to text made XML-safe. The value is stored as literal text (the engine's
// property setters that take a value do not parse it); a CMemFullError when memory runs out.
void SetAttributeText(xmlNodePtr element, xmlNsPtr ns, const xmlChar* name, std::string_view text);

// Replaces the element's children by one literal text node of text made XML-safe (none for
// empty text).
void ReplaceChildrenByText(xmlNodePtr element, std::string_view text);
