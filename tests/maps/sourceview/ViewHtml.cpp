// ReadViewHtml, ExpectedSourceText and ForeignMarkup.
#include "ViewHtml.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>

#include "foundation/Utf8.h"

namespace {

// Null from libxml2 becomes an empty string.
std::string Text(const xmlChar* text)
{
    return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

std::string ClassOf(xmlNode* node)
{
    // xmlGetProp returns a copy the caller must free; a missing attribute gives null and so an
    // empty class.
    xmlChar* value = xmlGetProp(node, BAD_CAST "class");
    std::string text = Text(value);
    xmlFree(value);
    return text;
}

// Walks siblings and recurses into children. It records every element name and every "element
// name=value" attribute, counts div.source blocks, and gathers title text. While inSource is set,
// it appends text nodes to sourceText.
void Walk(xmlNode* node, ViewFacts& facts, bool inSource)
{
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            std::string name = Text(node->name);
            facts.elements.push_back(name);
            for (xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
                xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr));
                facts.attributes.push_back(name + " " + Text(attr->name) + "=" + Text(value));
                xmlFree(value);
            }
            std::string cls = ClassOf(node);
            // Source mode turns on at a div with class "source" and holds for all its descendants.
            bool source = inSource;
            if (name == "div" && cls == "source") {
                ++facts.sourceBlocks;
                source = true;
            }
            if (name == "title")
                for (xmlNode* child = node->children; child != nullptr; child = child->next)
                    if (child->type == XML_TEXT_NODE)
                        facts.title += Text(child->content);
            // Marker blocks are divs of class err or help. Their contents, and those of br and
            // script, are kept out of the source text.
            bool marker = name == "div" && (cls == "err" || cls == "help");
            // Each marker block begins with a blank of its own.
            if (marker && inSource && !facts.sourceText.empty() && facts.sourceText.back() == ' ')
                facts.sourceText.pop_back();
            // A marker's children are walked for their markup, not for the source text.
            Walk(node->children, facts, source && !marker && name != "br" && name != "script");
        } else if (node->type == XML_TEXT_NODE && inSource) {
            // CRs are dropped so the parsed text can match ExpectedSourceText, which drops them
            // too.
            for (char c : Text(node->content))
                if (c != '\r')
                    facts.sourceText += c;
        }
    }
}

} // namespace

ViewFacts ReadViewHtml(std::string_view html)
{
    ViewFacts facts;
    htmlParserCtxtPtr ctxt = htmlNewParserCtxt();
    // Network access, errors and warnings are switched off. If no document comes back, parsed
    // stays false and facts stays empty.
    htmlDocPtr doc = htmlCtxtReadMemory(ctxt, html.data(), static_cast<int>(html.size()), "view.htm", "UTF-8",
                                        HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (doc != nullptr) {
        facts.parsed = true;
        Walk(xmlDocGetRootElement(doc), facts, false);
        xmlFreeDoc(doc);
    }
    // The context is freed whether or not a document was built.
    htmlFreeParserCtxt(ctxt);
    return facts;
}

// Models the text a view should show. Each empty line becomes ten blanks, a CR counts as a column
// but shows nothing, and tab is kept. Every other control byte, DEL or invalid sequence becomes
// one replacement. For example, "a\n\n" gives "a\n" plus ten blanks and "\n". A last line without
// LF is added as it stands.
std::string ExpectedSourceText(std::string_view source)
{
    std::string out;
    std::string line;
    size_t pos = 0;
    while (pos < source.size()) {
        auto byte = static_cast<unsigned char>(source[pos]);
        if (byte == '\n') {
            out += line.empty() ? std::string(10, ' ') : line;
            out += '\n';
            line.clear();
            ++pos;
            continue;
        }
        if (byte == '\r') {
            line += '\0'; // counts as a character of the line, shows as nothing
            ++pos;
            continue;
        }
        // NUL and other control bytes land here, so the only NULs in line are the CR placeholders
        // erased at the end.
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            line += kUtf8Replacement;
            ++pos;
            continue;
        }
        Utf8Char c = DecodeUtf8Char(source, pos);
        if (c.valid)
            line.append(source.substr(pos, c.length));
        else
            line += kUtf8Replacement;
        pos += c.length;
    }
    out += line;
    // Erasing the placeholders removes CRs from the result after each has already counted toward
    // the line.
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return out;
}

// Returns a description of the first element, handler, attribute name, href or src outside the
// allowed sets. It returns an empty string when everything passes.
std::string ForeignMarkup(const ViewFacts& facts)
{
    static const std::vector<std::string> kElements = {"html", "head", "title", "style", "script", "body", "h1",
                                                       "table", "tbody", "tr", "th", "td", "img", "div", "span",
                                                       "source-code", "a", "br", "p", "meta", "code", "em",
                                                       "strong", "ul", "ol", "li"};
    for (const std::string& element : facts.elements)
        if (std::find(kElements.begin(), kElements.end(), element) == kElements.end())
            return "element " + element;
    for (const std::string& attribute : facts.attributes) {
        size_t blank = attribute.find(' ');
        // Each entry reads "element name=value". The name is the text between the first blank and
        // the first '='.
        std::string name = attribute.substr(blank + 1, attribute.find('=') - blank - 1);
        // Any attribute starting with "on" in either case, and longer than two characters, is a
        // handler. Only the fixed forms the writer emits are accepted.
        if (name.size() > 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N')) {
            bool fixed = attribute == "body onload=selectLine()" || attribute == "a onkeypress=this.click()" ||
                         (attribute.rfind("a onclick=window.external.RuleOptions( \"", 0) == 0 &&
                          attribute.ends_with("\" ); return false;")) ||
                         (attribute.rfind("a onclick=viewSource( ", 0) == 0 && attribute.ends_with(", 0, 0 )"));
            if (!fixed)
                return "handler " + attribute;
            continue;
        }
        static const std::vector<std::string> kNames = {"id", "class", "title", "src", "alt", "href", "style",
                                                        "align", "type", "width", "height", "http-equiv",
                                                        "content", "charset"};
        if (std::find(kNames.begin(), kNames.end(), name) == kNames.end())
            return "attribute " + attribute;
        if (name == "href") {
            std::string value = attribute.substr(attribute.find('=') + 1);
            // Links may only be "#" or absolute http(s) URLs.
            if (value != "#" && value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0)
                return "href " + attribute;
        }
        if (name == "src") {
            std::string value = attribute.substr(attribute.find('=') + 1);
            if (value.rfind("file:", 0) != 0)
                return "src " + attribute;
        }
    }
    return "";
}
