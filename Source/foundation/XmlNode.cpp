// The node API over libxml2's tree functions, with the traps of those functions avoided: text is
// always added as literal text nodes (the content arguments of several tree functions parse
// "&" as an entity), and merged text nodes are followed to the node that survives.
#include "foundation/XmlNode.h"

#include <algorithm>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include "foundation/Error.h"
#include "foundation/Escape.h"
#include "foundation/Utf8.h"
#include "foundation/XmlDoc.h"
#include "foundation/XmlTree.h"
#include "platform/AsciiCase.h"
#include "platform/XmlErrors.h"
#include "platform/XmlParse.h"

namespace {

// Structural misuse in the functions below ends here, with the error thrown by pointer like the
// other errors.
[[noreturn]] void ThrowInternal(int line)
{
    throw new CInternalError(QV_SOURCE_FILE, line);
}

// Takes ownership of a node the engine just made; a null result is reported as a memory error.
XmlNodePtr Detached(xmlNodePtr node)
{
    if (node == nullptr)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    return XmlNodePtr(node);
}

} // namespace

namespace {

bool IsAsciiNameStart(char c)
{
    // Only ASCII start characters are allowed here; digits, '-' and '.' may not start a name.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool IsAsciiNameChar(char c)
{
    return IsAsciiNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

} // namespace

bool IsXmlName(std::string_view name)
{
    // An empty name is never an XML name.
    if (name.empty())
        return false;
    // ASCII names, nearly all of them, by the XML rules for ASCII without the engine.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return IsAsciiNameStart(name[0]) && std::all_of(name.begin() + 1, name.end(), IsAsciiNameChar);
    // Non-ASCII names go to xmlValidateName, which reads a NUL-terminated string, so an embedded
    // NUL or invalid UTF-8 is refused first.
    if (name.find('\0') != std::string_view::npos || !IsValidUtf8(name))
        return false;
    std::string text(name);
    // Any engine messages from the check go to this capture.
    XmlErrorCapture quiet;
    return xmlValidateName(XmlChars(text), 0) == 0;
}

XmlNode AppendElement(XmlNode parent, std::string_view name)
{
    xmlNodePtr p = parent.get();
    std::string text(name);
    // The name and parent are checked before anything is created, so a failure changes nothing.
    if (p == nullptr || !IsXmlName(text))
        ThrowInternal(__LINE__);
    // The document node takes only one root element; a second one raises an error.
    if (IsDocumentNode(p)) {
        if (xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(p)) != nullptr)
            ThrowInternal(__LINE__);
    } else if (p->type != XML_ELEMENT_NODE) {
        ThrowInternal(__LINE__);
    }
    xmlDocPtr doc = DocumentOf(p);
    XmlNodePtr element = Detached(xmlNewDocNode(doc, nullptr, XmlChars(text), nullptr));
    xmlNodePtr added = xmlAddChild(p, element.get());
    if (added == nullptr)
        ThrowInternal(__LINE__);
    // Ownership passes to the tree only after xmlAddChild succeeds; on failure the holder frees
    // the element.
    element.release();
    return XmlNode(added);
}

XmlNode AppendText(XmlNode parent, std::string_view text)
{
    xmlNodePtr p = parent.get();
    if (p == nullptr || p->type != XML_ELEMENT_NODE)
        ThrowInternal(__LINE__);
    std::string safe = XmlSafeText(text);
    // Text that XmlSafeText turns into nothing adds no node, and none is returned.
    if (safe.empty())
        return {};
    // Only a plain text node (named xmlStringText) is extended. Appending "ab" after "x" gives the
    // single node "xab".
    if (p->last != nullptr && p->last->type == XML_TEXT_NODE && p->last->name == xmlStringText) {
        // Appends literally: the text of a text node is never parsed.
        xmlNodeAddContentLen(p->last, XmlChars(safe), static_cast<int>(safe.size()));
        return XmlNode(p->last);
    }
    // The bytes are taken as text content, so "&amp;" stays five characters and does not become an
    // entity.
    XmlNodePtr node = Detached(xmlNewDocTextLen(p->doc, XmlChars(safe), static_cast<int>(safe.size())));
    xmlNodePtr added = xmlAddChild(p, node.get());
    if (added == nullptr)
        ThrowInternal(__LINE__);
    node.release();
    return XmlNode(added);
}

XmlNodePtr CreateComment(const CXmlDoc& doc, std::string_view text)
{
    if (doc.get() == nullptr)
        ThrowInternal(__LINE__);
    // Without a document there is no comment. The node belongs to doc and has no parent until
    // AppendChild.
    return Detached(xmlNewDocComment(doc.get(), XmlChars(XmlSafeText(text))));
}

XmlNodePtr CreatePI(const CXmlDoc& doc, std::string_view target, std::string_view data)
{
    std::string name(target);
    // "xml" in any case is reserved for the declaration.
    if (doc.get() == nullptr || EqualsNoCase(name, "xml") || !IsXmlName(name))
        ThrowInternal(__LINE__);
    // The target must pass IsXmlName and must not be "xml" in any letter case; the data is made
    // safe like other text.
    return Detached(xmlNewDocPI(doc.get(), XmlChars(name), XmlChars(XmlSafeText(data))));
}

XmlNode AppendChild(XmlNode parent, XmlNodePtr detached)
{
    xmlNodePtr p = parent.get();
    xmlNodePtr child = detached.get();
    // Only a node without a parent is accepted, such as the nodes CreateComment, CreatePI and
    // CopyNode return.
    if (p == nullptr || child == nullptr || child->parent != nullptr)
        ThrowInternal(__LINE__);
    xmlDocPtr doc = DocumentOf(p);
    // An element takes any child. The document node refuses text, CDATA and attributes at its top
    // level.
    bool parentTakesIt =
        p->type == XML_ELEMENT_NODE || (IsDocumentNode(p) && child->type != XML_TEXT_NODE &&
                                        child->type != XML_CDATA_SECTION_NODE && child->type != XML_ATTRIBUTE_NODE);
    // A node of another document, or a document node itself, is refused.
    if (child->doc != doc || !parentTakesIt || IsDocumentNode(child))
        ThrowInternal(__LINE__);
    // A second root element is refused, as AppendElement refuses it.
    if (child->type == XML_ELEMENT_NODE && IsDocumentNode(p) && xmlDocGetRootElement(doc) != nullptr)
        ThrowInternal(__LINE__);
    // The engine frees a text node it merges into its neighbour and returns the neighbour.
    xmlNodePtr added = xmlAddChild(p, child);
    if (added == nullptr)
        ThrowInternal(__LINE__);
    // The holder lets go only once the tree owns the child; added is returned because it may be
    // the neighbour.
    detached.release();
    return XmlNode(added);
}

void SetAttr(XmlNode element, std::string_view name, std::string_view text)
{
    xmlNodePtr e = element.get();
    // Non-elements are ignored without an error, unlike a bad name.
    if (e == nullptr || e->type != XML_ELEMENT_NODE)
        return;
    std::string qualified(name);
    if (!IsXmlName(qualified))
        ThrowInternal(__LINE__);
    // Only the xml prefix gets a namespace: "xml:lang" is stored as local name "lang" in the XML
    // namespace that xmlSearchNs finds.
    if (qualified.starts_with("xml:")) {
        std::string local = qualified.substr(4);
        xmlNsPtr xmlNamespace = xmlSearchNs(e->doc, e, reinterpret_cast<const xmlChar*>("xml"));
        // Names such as "xml:" or "xml:a:b" pass IsXmlName but are refused here.
        if (xmlNamespace == nullptr || local.empty() || local.find(':') != std::string::npos)
            ThrowInternal(__LINE__);
        SetAttributeText(e, xmlNamespace, XmlChars(local), text);
        return;
    }
    // Without a namespace the prefix stays part of the name.
    SetAttributeText(e, nullptr, XmlChars(qualified), text);
}

void SetAttr(XmlNode element, std::string_view name, int32_t number)
{
    // Each number overload goes through VariantToString, so attributes get the same number text as
    // CXmlDoc's edits.
    SetAttr(element, name, VariantToString(number));
}

void SetAttr(XmlNode element, std::string_view name, int64_t number)
{
    SetAttr(element, name, VariantToString(number));
}

void SetAttr(XmlNode element, std::string_view name, double number)
{
    SetAttr(element, name, VariantToString(number));
}

std::optional<std::string> GetAttr(XmlNode element, std::string_view name)
{
    xmlNodePtr e = element.get();
    if (e == nullptr || e->type != XML_ELEMENT_NODE)
        return std::nullopt;
    // The value is the attribute node's text content; a missing attribute or a non-element gives
    // nullopt.
    xmlAttrPtr attribute = FindAttribute(e, name);
    if (attribute == nullptr)
        return std::nullopt;
    return TextContent(XmlNode(reinterpret_cast<xmlNodePtr>(attribute)));
}

XmlAttributes Attributes(XmlNode element)
{
    XmlAttributes attributes;
    xmlNodePtr e = element.get();
    if (e == nullptr || e->type != XML_ELEMENT_NODE)
        return attributes;
    // Walks the properties list in document order, and QualifiedName keeps each prefix.
    for (xmlAttrPtr a = e->properties; a != nullptr; a = a->next) {
        auto node = reinterpret_cast<xmlNodePtr>(a);
        attributes.emplace_back(QualifiedName(node), TextContent(XmlNode(node)));
    }
    return attributes;
}

void RemoveNode(XmlNode node)
{
    xmlNodePtr n = node.get();
    if (n == nullptr)
        return;
    // The document node and namespace declarations are refused. Any other node is unlinked first,
    // so its parent and siblings stay linked, then freed with its subtree.
    if (IsDocumentNode(n) || n->type == XML_NAMESPACE_DECL)
        ThrowInternal(__LINE__);
    xmlUnlinkNode(n);
    xmlFreeNode(n);
}

XmlNodePtr CopyNode(XmlNode node, const CXmlDoc& targetDoc)
{
    xmlNodePtr n = node.get();
    if (n == nullptr || targetDoc.get() == nullptr || IsDocumentNode(n) || n->type == XML_NAMESPACE_DECL)
        ThrowInternal(__LINE__);
    // The third argument 1 asks for a recursive copy into the target document, which is returned
    // detached.
    return Detached(xmlDocCopyNode(n, targetDoc.get(), 1));
}

XmlNode Parent(XmlNode node)
{
    xmlNodePtr n = node.get();
    // A namespace declaration is a different engine struct, so its parent field is never read and
    // it reports none.
    return XmlNode(n != nullptr && n->type != XML_NAMESPACE_DECL ? n->parent : nullptr);
}

XmlNode FirstChild(XmlNode node)
{
    xmlNodePtr n = node.get();
    // An entity reference's children belong to the entity declaration, so it reports no first
    // child.
    if (n == nullptr || n->type == XML_NAMESPACE_DECL || n->type == XML_ENTITY_REF_NODE)
        return {};
    return XmlNode(n->children);
}

XmlNode NextSibling(XmlNode node)
{
    xmlNodePtr n = node.get();
    // The document node reports no sibling.
    return XmlNode(n != nullptr && n->type != XML_NAMESPACE_DECL && !IsDocumentNode(n) ? n->next : nullptr);
}

XmlNode DocumentElement(XmlNode node)
{
    xmlNodePtr n = node.get();
    if (n == nullptr || n->type == XML_NAMESPACE_DECL)
        return {};
    xmlDocPtr doc = DocumentOf(n);
    return XmlNode(doc != nullptr ? xmlDocGetRootElement(doc) : nullptr);
}

int64_t SourceLine(XmlNode node)
{
    xmlNodePtr n = node.get();
    if (n == nullptr || n->type == XML_NAMESPACE_DECL)
        return 0;
    // xmlGetLineNo gives a negative value when the line is unknown, and that becomes 0.
    return std::max<long>(xmlGetLineNo(n), 0);
}

XmlNodeType Type(XmlNode node)
{
    xmlNodePtr n = node.get();
    if (n == nullptr)
        return XmlNodeType::None;
    // Two engine types each map to Entity, Document and DocumentType; unlisted types give Other.
    switch (n->type) {
    case XML_ELEMENT_NODE:
        return XmlNodeType::Element;
    case XML_ATTRIBUTE_NODE:
        return XmlNodeType::Attribute;
    case XML_TEXT_NODE:
        return XmlNodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return XmlNodeType::CData;
    case XML_ENTITY_REF_NODE:
        return XmlNodeType::EntityReference;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
        return XmlNodeType::Entity;
    case XML_PI_NODE:
        return XmlNodeType::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return XmlNodeType::Comment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return XmlNodeType::Document;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
        return XmlNodeType::DocumentType;
    case XML_DOCUMENT_FRAG_NODE:
        return XmlNodeType::DocumentFragment;
    default:
        return XmlNodeType::Other;
    }
}

std::string Name(XmlNode node)
{
    xmlNodePtr n = node.get();
    // Entity references, entities, instructions, document types and fragments take the default
    // branch and report the engine's name, such as an instruction's target.
    switch (Type(node)) {
    case XmlNodeType::Element:
    case XmlNodeType::Attribute:
        return QualifiedName(n);
    case XmlNodeType::Text:
        return "#text";
    case XmlNodeType::CData:
        return "#cdata-section";
    case XmlNodeType::Comment:
        return "#comment";
    case XmlNodeType::Document:
        return "#document";
    case XmlNodeType::None:
    case XmlNodeType::Other:
        return {};
    default:
        return FromXmlChars(n->name);
    }
}

std::string Value(XmlNode node)
{
    switch (Type(node)) {
    case XmlNodeType::Attribute:
    case XmlNodeType::Text:
    case XmlNodeType::CData:
    case XmlNodeType::Comment:
    case XmlNodeType::ProcessingInstruction:
        return TextContent(node);
    default:
        return {};
    }
}

std::string TextContent(XmlNode node)
{
    xmlNodePtr n = node.get();
    if (n == nullptr || n->type == XML_NAMESPACE_DECL)
        return {};
    // For an element the engine joins the text and CDATA below it, entity references included,
    // and leaves comments and instructions out.
    XmlCharPtr content(xmlNodeGetContent(n));
    return FromXmlChars(content.get());
}

int LineNumber(XmlNode node)
{
    long line = node ? xmlGetLineNo(node.get()) : 0;
    // Values outside 1 to INT32_MAX become 0, so the conversion to int cannot overflow.
    return line > 0 && line <= INT32_MAX ? static_cast<int>(line) : 0;
}

std::string Serialize(XmlNode node)
{
    xmlNodePtr n = node.get();
    if (n == nullptr || n->type == XML_NAMESPACE_DECL)
        return {};
    // The unique_ptr frees the buffer on every path, including the throws below.
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buffer(xmlBufferCreate(), xmlBufferFree);
    if (!buffer)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    XmlErrorCapture quiet;
    // The output is UTF-8 whatever encoding the document declares.
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", 0);
    if (save == nullptr)
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    // A document is written by xmlSaveDoc, with its XML declaration; any other node is written as
    // a subtree.
    if (IsDocumentNode(n))
        xmlSaveDoc(save, reinterpret_cast<xmlDocPtr>(n));
    else
        xmlSaveTree(save, n);
    // Closing the save context flushes its output into the buffer before the buffer is read.
    xmlSaveClose(save);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

XmlAttributes ParsePIAttributes(XmlNode pi)
{
    if (Type(pi) != XmlNodeType::ProcessingInstruction)
        return {};
    // Wraps the instruction text in an empty element, so "name='a' value='1'" is parsed as
    // attributes of node.
    std::string text = "<node " + TextContent(pi) + "/>";
    XmlErrorCapture quiet;
    // A text that does not parse gives no attributes rather than an error.
    XmlDocPtr doc = ParseXmlMemory(text, nullptr, {XmlSourceKind::Outside, false, true});
    if (!doc)
        return {};
    // The attributes are copied into strings before doc is freed at return.
    return Attributes(XmlNode(xmlDocGetRootElement(doc.get())));
}

std::string GetAttributeText(const XmlAttributes& attributes, std::string_view name)
{
    // The first pair with exactly that name wins; an absent name and an empty value both give "".
    for (const auto& [attributeName, value] : attributes)
        if (attributeName == name)
            return value;
    return {};
}
