// What a dashboard page holds, read with libxml2's HTML parser: whether it parsed without error,
// its scripts, its event-handler attributes, the areas of its issue map, its links, its pictures
// and its visible text. Shared by the dashboard tests and the dashboard fuzz target.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AsciiCase.h"

namespace dashboard_page {

struct HtmlFacts {
    int errors = 0;
    std::vector<std::string> scripts;
    // Event-handler attributes ("element attribute"), but those of the issue map's areas below.
    std::vector<std::string> handlers;
    // Per area of the issue map that shows a page's source: the page id its onclick passes.
    std::vector<int64_t> sourceAreas;
    std::vector<std::string> hrefs;
    // The src of every img element.
    std::vector<std::string> images;
    std::string text;
};

// The page id of an issue-map area's onclick "viewSource( ID, 0, 0 ); return false;" with a
// decimal ID; -1 for any other text.
inline int64_t ViewSourcePageId(std::string_view handler)
{
    constexpr std::string_view head = "viewSource( ";
    constexpr std::string_view tail = ", 0, 0 ); return false;";
    if (handler.size() <= head.size() + tail.size() || !handler.starts_with(head) || !handler.ends_with(tail))
        return -1;
    std::string_view digits = handler.substr(head.size(), handler.size() - head.size() - tail.size());
    if (digits.size() > 10)
        return -1;
    int64_t id = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        id = id * 10 + (c - '0');
    }
    return id;
}

// Whether an attribute of an element is one the issue map's areas carry: an onclick showing the
// source of a page given by its id, or an onkeypress passing the key on as a click.
inline bool IsIssueMapHandler(const std::string& element, const std::string& attribute, const std::string& value)
{
    if (element != "area")
        return false;
    return (attribute == "onclick" && ViewSourcePageId(value) >= 0) ||
           (attribute == "onkeypress" && value == "this.click()");
}

// The facts of node, its following siblings and their descendants.
inline void Walk(xmlNode* node, HtmlFacts& facts)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            std::string name = reinterpret_cast<const char*>(node->name);
            for (xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
                std::string attrName = reinterpret_cast<const char*>(attr->name);
                xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr));
                std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
                xmlFree(value);
                if (attrName.size() > 2 && (attrName[0] == 'o' || attrName[0] == 'O') &&
                    (attrName[1] == 'n' || attrName[1] == 'N')) {
                    if (!IsIssueMapHandler(name, attrName, text))
                        facts.handlers.push_back(name + " " + attrName);
                    else if (attrName == "onclick")
                        facts.sourceAreas.push_back(ViewSourcePageId(text));
                }
                if (attrName == "href")
                    facts.hrefs.push_back(text);
                if (name == "img" && attrName == "src")
                    facts.images.push_back(text);
                if (name == "script" && attrName == "src")
                    facts.scripts.push_back(text);
            }
            if (name == "script" && xmlHasProp(node, BAD_CAST "src") == nullptr)
                facts.scripts.push_back("(inline)");
        } else if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            facts.text += reinterpret_cast<const char*>(node->content);
        }
        Walk(node->children, facts);
    }
}

// The page's bytes read as the HTML parser reads them; errors counts an error of the parser.
inline HtmlFacts ParseHtml(const std::string& bytes)
{
    HtmlFacts facts;
    htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
    htmlDocPtr doc = htmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), "page.htm", "UTF-8",
                                        HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    facts.errors = ctxt->errNo != 0 ? 1 : 0;
    if (doc != nullptr) {
        Walk(xmlDocGetRootElement(doc), facts);
        xmlFreeDoc(doc);
    } else {
        facts.errors = 1;
    }
    htmlFreeParserCtxt(ctxt);
    return facts;
}

// The text with every %XX replaced by its byte.
inline std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A link out of the dashboard: "#", an http(s) address or a file: address.
// A scheme compares without case ("hTtps://" is an outside address too).
inline bool IsOutsideHref(const std::string& href)
{
    return href == "#" || StartsWithNoCase(href, "http://") || StartsWithNoCase(href, "https://") ||
           StartsWithNoCase(href, "file:");
}

} // namespace dashboard_page
