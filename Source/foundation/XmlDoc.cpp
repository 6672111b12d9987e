// CXmlDoc over libxml2 and libxslt.
#include "foundation/XmlDoc.h"

#include <filesystem>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Escape.h"
#include "foundation/MessageTable.h"
#include "foundation/MiscUtil.h"
#include "foundation/PathUtil.h"
#include "foundation/Utf8.h"
#include "foundation/XmlTree.h"
#include "foundation/XmlXPath.h"
#include "foundation/XslTransform.h"
#include "platform/FileContents.h"
#include "platform/XPathNumber.h"
#include "platform/XmlErrors.h"
#include "platform/XmlLayer.h"

namespace {

// The XSLT namespace URI: IsXslElement compares node namespaces against it, and Create and
// SetXslNamespace bind the prefix xsl to it.
constexpr char kXslNamespace[] = "http://www.w3.org/1999/XSL/Transform";
// The source line shown with a parse error is cut to this many bytes.
constexpr size_t kMaxSourceLine = 200;

// Line `line` of the input, counted from 1 as the parser counts: only a line feed ends a line.
// Cut to kMaxSourceLine bytes at a character boundary, without carriage returns, repaired; ""
// when there is no such line.
std::string SourceLine(std::string_view input, int line)
{
    // Lines count from 1, so 0 (the line stored when no error record exists) and negative numbers
    // give no source line.
    if (line <= 0)
        return {};
    size_t pos = 0;
    for (int current = 1; current < line; ++current) {
        size_t end = input.find('\n', pos);
        // The input has fewer line feeds than the line number asks for, so there is no such line.
        if (end == std::string_view::npos)
            return {};
        pos = end + 1;
    }
    std::string_view text = input.substr(pos);
    // The line runs to the next line feed or to the end of the input. It is cut before carriage
    // returns are removed, so the first cut counts them.
    std::string cut(Utf8Truncate(text.substr(0, text.find('\n')), kMaxSourceLine));
    std::erase(cut, '\r');
    // The repair comes after the cut, and the second cut keeps the repaired text within
    // kMaxSourceLine bytes.
    std::string repaired = RepairUtf8(cut);
    repaired.resize(Utf8Truncate(repaired, kMaxSourceLine).size());
    return repaired;
}

// The parser's message on one line.
std::string OneLine(std::string_view text)
{
    // Each line feed or carriage return becomes one space, so the reason stays on the first line
    // of GetParseErrorText's text.
    std::string line = RepairUtf8(text);
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

// The namespace href is compared, not the prefix, so an XSLT element under any prefix matches.
bool IsXslElement(xmlNodePtr node, const char* localName)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns != nullptr &&
           xmlStrEqual(node->ns->href, reinterpret_cast<const xmlChar*>(kXslNamespace)) &&
           xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(localName));
}

// The top-level XSLT elements of that name of a stylesheet document, in order.
std::vector<xmlNodePtr> TopLevelXsl(xmlDocPtr doc, const char* localName)
{
    std::vector<xmlNodePtr> found;
    // Only children of an xsl:stylesheet or xsl:transform root count. A null document, an empty
    // one or any other root gives an empty list, and deeper elements are never returned.
    xmlNodePtr root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    if (!IsXslElement(root, "stylesheet") && !IsXslElement(root, "transform"))
        return found;
    for (xmlNodePtr child = root->children; child != nullptr; child = child->next)
        if (IsXslElement(child, localName))
            found.push_back(child);
    return found;
}

// The first node the XPath selects from the document node, or none.
XmlNode SelectFirst(const CXmlDoc& doc, std::string_view xpath)
{
    // Runs the whole selection and keeps the first node. An XPath that selects nothing leaves the
    // callers with nothing to do.
    std::vector<XmlNode> nodes = doc.SelectNodes(xpath);
    return nodes.empty() ? XmlNode() : nodes.front();
}

// Sets the value of an existing attribute of the element; false when it has none of that name.
bool ReplaceAttribute(xmlNodePtr element, std::string_view name, std::string_view value)
{
    // Non-elements have no attributes, so they report false just as a missing name does.
    if (element == nullptr || element->type != XML_ELEMENT_NODE)
        return false;
    xmlAttrPtr attribute = FindAttribute(element, name);
    if (attribute == nullptr)
        return false;
    // The attribute is rewritten under its own namespace and name, so a namespaced attribute keeps
    // its namespace.
    SetAttributeText(element, attribute->ns, attribute->name, value);
    return true;
}

} // namespace

std::string VariantToString(const XmlValue& value)
{
    struct Visitor {
        std::string operator()(const std::string& text) const { return text; }
        std::string operator()(int32_t number) const { return std::to_string(number); }
        std::string operator()(int64_t number) const { return std::to_string(number); }
        std::string operator()(double number) const { return FormatXPathNumber(number); }
    };
    // std::visit calls the operator for the alternative the variant holds: an int64_t 42 gives
    // "42", and a double goes through FormatXPathNumber.
    return std::visit(Visitor{}, value);
}

void CXmlDoc::Create()
{
    // Clears the earlier parse error, so GetParseErrorText returns 0 unless a later parse fails.
    m_parseError = ParseError();
    XmlDocPtr doc = NewXmlDoc();
    // If the engine cannot make a document, the message table text, cut to 256 bytes, is thrown,
    // and m_doc keeps its previous document.
    if (!doc) {
        std::string text = FormatMessageTableText(0xE001F, {}).value_or("");
        text.resize(Utf8Truncate(text, 256).size());
        throw new CMsgError(text, 0x8007000E, QV_SOURCE_FILE, __LINE__);
    }
    m_doc = std::move(doc);
    // The wrapper's white-space and xsl-prefix settings are copied into the new document's extras.
    XmlDocExtras& extras = GetXmlDocExtras(m_doc.get());
    extras.preserveWhiteSpace = m_preserveWhiteSpace;
    if (m_xslNamespace)
        extras.namespaces.emplace_back("xsl", kXslNamespace);
}

void CXmlDoc::Parse(std::string_view bytes, const std::string& url, const std::string& address, XmlSourceKind kind,
                    bool forceUtf8)
{
    // Create resets the error and installs an empty document with the extras. If parsing fails,
    // that empty document stays, so nothing from an earlier load remains.
    Create();
    m_kind = kind;
    m_sourceBytes = bytes.size();
    // Collects the engine's messages for this parse. On success they are only logged, and on
    // failure the first error feeds m_parseError.
    XmlErrorCapture capture;
    // An empty url is passed as null, so the parsed document gets no address of its own.
    XmlDocPtr doc = ParseXmlMemory(bytes, url.empty() ? nullptr : url.c_str(), {kind, m_preserveWhiteSpace, forceUtf8});
    if (doc) {
        if (!capture.Messages().empty())
            LogPrintf(LOG_ERRORS, "CXmlDoc: %s\n%s", address.empty() ? "text" : address.c_str(),
                      capture.Text().c_str());
        // The new document takes over the extras of the one Create made.
        std::swap(doc->_private, m_doc->_private);
        // This assignment releases the document Create made, which now holds the parsed document's
        // former _private.
        m_doc = std::move(doc);
        return;
    }
    const XmlMessage* error = capture.FirstError();
    // With no error record, or one without a positive code, the code is XML_ERR_INTERNAL_ERROR.
    // For example, engine error 4 is stored as 0xC00C0004.
    int code = error != nullptr && error->code > 0 ? error->code : XML_ERR_INTERNAL_ERROR;
    m_parseError.code = kXmlParseErrorBase + static_cast<uint32_t>(code);
    m_parseError.reason = OneLine(error != nullptr ? error->text : "The document cannot be read.");
    m_parseError.line = error != nullptr ? error->line : 0;
    // Errors inside an entity or DTD of another file count lines of that file.
    bool inThisInput = error != nullptr && (error->file.empty() || error->file == url);
    m_parseError.source = inThisInput ? SourceLine(bytes, m_parseError.line) : std::string();
    // The address comes from the caller: the path as given for Load, and empty for LoadXML.
    m_parseError.address = address;
}

void CXmlDoc::Load(const std::string& path, XmlSourceKind kind)
{
    std::string bytes;
    // A read failure throws before Create or Parse runs, so the current document and parse error
    // stay as they were.
    if (int error = ReadFileContents(path, bytes))
        throw new CReadError(path, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
    std::error_code ec;
    // Uses the overload that does not throw. When the path cannot be made absolute, the path is
    // used as given.
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    std::string normal = ec ? path : absolute.lexically_normal().string();
    // The file URL becomes the document's base for relative references, while error messages show
    // the path.
    std::string url = MakeXmlFileUrl(normal);
    Parse(bytes, url, path, kind, false);
    // The folder is set even when parsing failed, before the error below is thrown.
    m_folder = ExtractFolderPath(normal);
    std::string text;
    // A nonzero code means the parse failed, and its text becomes the thrown message.
    if (uint32_t code = GetParseErrorText(text))
        throw new CMsgError(text, code, QV_SOURCE_FILE, __LINE__);
}

void CXmlDoc::LoadXML(std::string_view text, XmlSourceKind kind)
{
    // Passes no URL and no address, with forceUtf8 set so that a declared encoding is ignored.
    Parse(text, {}, {}, kind, true);
    m_folder.clear();
    std::string errorText;
    if (uint32_t code = GetParseErrorText(errorText)) {
        LogPrintf(LOG_ERRORS, "CXmlMap::LoadXML() failed err=%d\n", static_cast<int>(code));
        LogPrintf(LOG_ERRORS, "%s", errorText.c_str());
        throw new CMsgError(errorText, code, QV_SOURCE_FILE, __LINE__);
    }
}

void CXmlDoc::LoadXMLUtf8(std::string_view text, XmlSourceKind kind)
{
    LoadXML(text, kind);
}

uint32_t CXmlDoc::GetParseErrorText(std::string& text) const
{
    if (m_parseError.code != 0)
        text = m_parseError.reason + "\n" + m_parseError.source + "\n" + m_parseError.address + " line " +
               std::to_string(m_parseError.line) + "\n";
    return m_parseError.code;
}

void CXmlDoc::SetPreserveWhiteSpace(bool preserve)
{
    // The member reaches later documents because Create copies it into their extras, and the
    // extras update reaches the current one.
    m_preserveWhiteSpace = preserve;
    if (m_doc)
        GetXmlDocExtras(m_doc.get()).preserveWhiteSpace = preserve;
}

void CXmlDoc::SetXslNamespace()
{
    m_xslNamespace = true;
    if (!m_doc)
        return;
    auto& namespaces = GetXmlDocExtras(m_doc.get()).namespaces;
    // Looks for an existing xsl binding, so repeated calls, or one made by Create, add no
    // duplicate.
    for (const auto& [prefix, uri] : namespaces)
        if (prefix == "xsl")
            return;
    namespaces.emplace_back("xsl", kXslNamespace);
}

std::vector<XmlNode> CXmlDoc::SelectNodes(std::string_view xpath) const
{
    // XPath is evaluated from the document node, so "prefs/rules" and "/prefs/rules" select the
    // same nodes.
    return SelectXPathNodes(xpath, Document());
}

void CXmlDoc::SetNodeText(std::string_view xpath, const XmlValue& value)
{
    XmlNode node = SelectFirst(*this, xpath);
    // Only elements are changed, and their children are replaced by one text; a selected attribute
    // or text node is left alone.
    if (node && node.get()->type == XML_ELEMENT_NODE)
        ReplaceChildrenByText(node.get(), VariantToString(value));
}

void CXmlDoc::SetAttribute(std::string_view xpath, std::string_view name, const XmlValue& value)
{
    // ReplaceAttribute's false result is dropped, so a missing attribute means no change and no
    // error.
    if (XmlNode node = SelectFirst(*this, xpath))
        ReplaceAttribute(node.get(), name, VariantToString(value));
}

void CXmlDoc::SetSelectNumber(std::string_view xpath, int64_t number)
{
    // The number is held as the int64_t alternative of XmlValue and written in decimal.
    SetAttribute(xpath, "select", number);
}

void CXmlDoc::SetXslOutputEncoding(std::string_view encoding)
{
    // Only the first top-level xsl:output is changed, and only when it already has an encoding
    // attribute.
    std::vector<xmlNodePtr> outputs = TopLevelXsl(m_doc.get(), "output");
    if (!outputs.empty())
        ReplaceAttribute(outputs.front(), "encoding", encoding);
}

void CXmlDoc::SetXslParam(std::string_view name, std::string_view text)
{
    // false marks the text as a literal value, not an XPath expression.
    RecordXslParam(name, std::string(text), false);
}

void CXmlDoc::SetXslParam(std::string_view name, int64_t number)
{
    // true passes the decimal digits as an expression, so "42" reaches the stylesheet as a number.
    RecordXslParam(name, std::to_string(number), true);
}

bool CXmlDoc::DeclaresXslParam(std::string_view name) const
{
    for (xmlNodePtr param : TopLevelXsl(m_doc.get(), "param")) {
        XmlNode node(param);
        // The param needs both a matching name and a select attribute; a param with content and no
        // select does not count.
        if (GetAttr(node, "name") == name && GetAttr(node, "select").has_value())
            return true;
    }
    return false;
}

void CXmlDoc::RecordXslParam(std::string_view name, std::string value, bool expression)
{
    // A name the stylesheet does not declare with select is dropped without an error.
    if (!DeclaresXslParam(name))
        return;
    auto& params = GetXmlDocExtras(m_doc.get()).params;
    // A new value for a recorded name replaces the old one, so each name is recorded once.
    for (XslParamValue& param : params)
        if (param.name == name) {
            param.value = std::move(value);
            param.expression = expression;
            return;
        }
    params.push_back({std::string(name), std::move(value), expression});
}

std::string CXmlDoc::Transform(CXmlDoc& stylesheet) const
{
    // Each call builds a new CXslTransform from the stylesheet.
    return CXslTransform(stylesheet).TransformToString(*this);
}

void CXmlDoc::TransformToFile(CXmlDoc& stylesheet, const std::string& path) const
{
    CXslTransform(stylesheet).TransformToFile(*this, path);
}

std::string CXmlDoc::TransformToString(CXmlDoc& stylesheet) const
{
    return Transform(stylesheet);
}

XmlNode CXmlDoc::Document() const
{
    // The engine document is passed as a node pointer; with no document, the handle is none.
    return XmlNode(reinterpret_cast<xmlNodePtr>(m_doc.get()));
}

XmlNode CXmlDoc::DocumentElement() const
{
    // The :: qualifier calls the free DocumentElement from XmlNode.h instead of this member.
    return ::DocumentElement(Document());
}

void CXmlDoc::SaveToFile(const std::string& path) const
{
    // A nonzero error number from the write becomes a CWriteError for the path.
    if (int error = ReplaceFileContents(path, Serialize(Document())))
        throw new CWriteError(path, ErrnoToSystemError(error), QV_SOURCE_FILE, __LINE__);
}

void SetPageWeightMax(CXmlDoc& settings, int64_t max)
{
    // The number is written as decimal text into the first selected max element; no element is
    // added when none exists.
    settings.SetNodeText("/prefs/rules/rule[ @ruleid='ErrPageWeight' ]/max", max);
}
