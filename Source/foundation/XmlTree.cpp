// Tree helpers of the XML layer.
#include "foundation/XmlTree.h"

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
    if (xmlSetNsProp(element, ns, name, XmlChars(XmlSafeText(text))) == nullptr)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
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
