// What a dashboard page holds, read with libxml2's HTML parser: whether it parsed without error,
// its scripts, its event-handler attributes, its links and its visible text. Shared by the
// dashboard tests and the dashboard fuzz target.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cctype>
#include <string>
#include <vector>

namespace dashboard_page {

struct HtmlFacts {
    int errors = 0;
    std::vector<std::string> scripts;
    std::vector<std::string> handlers;
    std::vector<std::string> hrefs;
    std::string text;
};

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
                    (attrName[1] == 'n' || attrName[1] == 'N'))
                    facts.handlers.push_back(name + " " + attrName);
                if (attrName == "href")
                    facts.hrefs.push_back(text);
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
inline bool IsOutsideHref(const std::string& href)
{
    return href == "#" || href.rfind("http://", 0) == 0 || href.rfind("https://", 0) == 0 ||
           href.rfind("file:", 0) == 0;
}

} // namespace dashboard_page
