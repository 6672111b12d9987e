// What a picture-map page holds, read with libxml2's HTML parser: the elements of one name with
// their attributes in order, and whether an href could run something. Shared by the picture-map
// tests and the picture-map fuzz target.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace image_map_page {

using Attributes = std::vector<std::pair<std::string, std::string>>;

inline void CollectElements(xmlDocPtr doc, xmlNodePtr node, const char* name, std::vector<Attributes>& found)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, BAD_CAST name) == 0) {
            Attributes attributes;
            for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next) {
                xmlChar* value = xmlNodeListGetString(doc, a->children, 1);
                attributes.emplace_back(reinterpret_cast<const char*>(a->name),
                                        value != nullptr ? reinterpret_cast<const char*>(value) : "");
                xmlFree(value);
            }
            found.push_back(std::move(attributes));
        }
        CollectElements(doc, node->children, name, found);
    }
}

// Every element named name (any case) in the HTML text, in document order.
inline std::vector<Attributes> ElementsNamed(const std::string& html, const char* name)
{
    std::vector<Attributes> found;
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (doc == nullptr)
        return found;
    CollectElements(doc, xmlDocGetRootElement(doc), name, found);
    xmlFreeDoc(doc);
    return found;
}

inline std::string Value(const Attributes& attributes, const std::string& name)
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return value;
    return {};
}

// Whether an href starts with a scheme outside the model's list.
inline bool HasForeignScheme(const std::string& href)
{
    static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    static const std::regex allowed("^(https?|file|ftp|mailto|news|gopher):", std::regex::icase);
    return std::regex_search(href, scheme) && !std::regex_search(href, allowed);
}

} // namespace image_map_page
