// The node API of the XML layer: non-owning node handles, building and changing a tree, reading
// it, and writing it out. The page model, the rule runner and the views build on it.
//
// Everything written is literal text ("&", "<" and "]]>" stay text) made XML-safe (XmlSafeText),
// and every name must be an XML name, so a tree built here always serialises to well-formed XML
// (comments holding "--" and instructions holding "?>" excepted: never re-parse the model).
// A name with a prefix is a plain name without a namespace ("svg:rect"), except attributes
// "xml:..." which get the XML namespace, so "@xml:lang" selects them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/XmlOwners.h"

class CXmlDoc;

// The numbers of the DOM's node types.
enum class XmlNodeType {
    None = 0,
    Element = 1,
    Attribute = 2,
    Text = 3,
    CData = 4,
    EntityReference = 5,
    Entity = 6,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
    DocumentFragment = 11,
    Other = 12,
};

// A node of a document, or none. Valid while its document lives and the node was not removed;
// used by one thread at a time, like its document.
class XmlNode {
public:
    XmlNode() = default;
    explicit XmlNode(_xmlNode* node) : m_node(node) {}

    _xmlNode* get() const { return m_node; }
    explicit operator bool() const { return m_node != nullptr; }
    friend bool operator==(XmlNode, XmlNode) = default;

private:
    _xmlNode* m_node = nullptr;
};

// Attributes as (name, value) pairs in document order; names with their prefix.
using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

// Whether the text is an XML name (letters, digits, '.', '-', '_', ':' in the XML rules' places),
// valid UTF-8 without NUL. Every name given to the functions below must pass it.
bool IsXmlName(std::string_view name);

// Building. A bad name, a parent of the wrong kind (text goes into elements only; the document
// takes one element) or a node of another document raises a CInternalError and changes nothing.
XmlNode AppendElement(XmlNode parent, std::string_view name);
// Appends text to the element's last child when that is text, else as a new text node; returns
// the node that holds it (none for empty text).
XmlNode AppendText(XmlNode parent, std::string_view text);
// Detached nodes of the document, to be attached with AppendChild. They must not outlive it.
XmlNodePtr CreateComment(const CXmlDoc& doc, std::string_view text);
XmlNodePtr CreatePI(const CXmlDoc& doc, std::string_view target, std::string_view data);
XmlNode AppendChild(XmlNode parent, XmlNodePtr detached);

// Attributes of an element (nothing happens for other nodes). Numbers are written in the C
// locale; doubles as XPath writes them.
void SetAttr(XmlNode element, std::string_view name, std::string_view text);
void SetAttr(XmlNode element, std::string_view name, int32_t number);
void SetAttr(XmlNode element, std::string_view name, int64_t number);
void SetAttr(XmlNode element, std::string_view name, double number);
std::optional<std::string> GetAttr(XmlNode element, std::string_view name);
XmlAttributes Attributes(XmlNode element);

// Unlinks and frees the node with its subtree; handles to them become invalid.
void RemoveNode(XmlNode node);
// A deep copy belonging to targetDoc, detached.
XmlNodePtr CopyNode(XmlNode node, const CXmlDoc& targetDoc);

// Navigation; none where there is no such node.
XmlNode Parent(XmlNode node);
XmlNode FirstChild(XmlNode node);
XmlNode NextSibling(XmlNode node);
// The root element of the node's document.
XmlNode DocumentElement(XmlNode node);

XmlNodeType Type(XmlNode node);
// The line of the parsed text the node began on (from 1); 0 for nodes built in memory or unknown.
int64_t SourceLine(XmlNode node);
// The DOM's node name: the qualified name of an element or attribute, the target of an
// instruction, "#text", "#cdata-section", "#comment", "#document".
std::string Name(XmlNode node);
// The value of an attribute; the content of text, CDATA, a comment or an instruction; else "".
std::string Value(XmlNode node);
// The descendant text and CDATA of an element (the string value of any node).
std::string TextContent(XmlNode node);

// The source line a node of a parsed document began on; 0 when not known.
int LineNumber(XmlNode node);

// UTF-8 text of the document (with its XML declaration) or of the node and its subtree.
std::string Serialize(XmlNode node);

// The pseudo-attributes of a processing instruction ("name='a' value='1'"); none when the node
// is no instruction or its text does not read as attributes.
XmlAttributes ParsePIAttributes(XmlNode pi);
// The value of the attribute of exactly that name; "" when absent.
std::string GetAttributeText(const XmlAttributes& attributes, std::string_view name);
