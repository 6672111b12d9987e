// Tree helpers of the XML layer.
#include "foundation/XmlTree.h"

#include <libxml/dict.h>

#include "foundation/Error.h"
#include "foundation/Escape.h"

std::string QualifiedName(const xmlNode* node)
{
    std::string name = FromXmlChars(node->name);
    if (node->ns != nullptr && node->ns->prefix != nullptr)
        return FromXmlChars(node->ns->prefix) + ":" + name;
    return name;
}

xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view qualifiedName)
{
    for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next)
        if (QualifiedName(reinterpret_cast<xmlNodePtr>(a)) == qualifiedName)
            return a;
    return nullptr;
}

void SetAttributeText(xmlNodePtr element, xmlNsPtr ns, const xmlChar* name, std::string_view text)
{
    // Without a value the engine makes (or empties) the attribute; its text node is made here,
    // with a short value shared through the document's dictionary as the parser shares them
    // (numbers and names repeat on every element of a page model).
    xmlAttrPtr attribute = xmlSetNsProp(element, ns, name, nullptr);
    if (attribute == nullptr)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    std::string safe = XmlSafeText(text);
    if (safe.empty())
        return;
    xmlNodePtr value = xmlNewDocText(element->doc, nullptr);
    if (value == nullptr)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    constexpr size_t kSharedValueLength = 64;
    // The engine's dictionary stops widening its table near this many entries; beyond it every
    // look-up walks long chains, so a model with many distinct values (the positions of a large
    // style sheet) would be built in quadratic time. Later values are copied.
    constexpr size_t kSharedValueEntries = 16384;
    xmlDictPtr dict = element->doc != nullptr ? element->doc->dict : nullptr;
    auto length = static_cast<int>(safe.size());
    if (dict != nullptr && safe.size() <= kSharedValueLength && static_cast<size_t>(xmlDictSize(dict)) < kSharedValueEntries)
        value->content = const_cast<xmlChar*>(xmlDictLookup(dict, XmlChars(safe), length));
    if (value->content == nullptr)
        value->content = xmlStrndup(XmlChars(safe), length);
    if (value->content == nullptr) {
        xmlFreeNode(value);
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    }
    value->parent = reinterpret_cast<xmlNodePtr>(attribute);
    attribute->children = value;
    attribute->last = value;
}

void ReplaceChildrenByText(xmlNodePtr element, std::string_view text)
{
    while (element->children != nullptr) {
        xmlNodePtr child = element->children;
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
    std::string safe = XmlSafeText(text);
    if (safe.empty())
        return;
    xmlNodePtr node = xmlNewDocTextLen(element->doc, XmlChars(safe), static_cast<int>(safe.size()));
    if (node == nullptr || xmlAddChild(element, node) == nullptr) {
        xmlFreeNode(node);
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    }
}
