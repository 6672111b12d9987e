// CXmlDoc: the program's one gateway to XML documents. Loads them from files or text, answers
// XPath selections, edits nodes and attributes, records stylesheet parameters and transforms
// documents by stylesheets into files or text. Built on the XML engine of platform/XmlLayer.h.
//
// Errors are CError objects thrown by pointer: parse errors as CMsgError with the parse text and
// a code kXmlParseErrorBase + the engine's error number (a range no message or system table
// uses), files that cannot be read as CReadError, transforms as CXslTransformError, files that
// cannot be written as CWriteError. A document and its nodes are used by one thread at a time.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/XmlNode.h"
#include "platform/XmlOwners.h"
#include "platform/XmlParse.h"

inline constexpr uint32_t kXmlParseErrorBase = 0xC00C0000;

// A value written into a document: text, or a number written in decimal (C locale).
using XmlValue = std::variant<std::string, int32_t, int64_t, double>;
std::string VariantToString(const XmlValue& value);

class CXmlDoc {
public:
    CXmlDoc() = default; // no document until Create or a load
    CXmlDoc(CXmlDoc&&) noexcept = default;
    CXmlDoc& operator=(CXmlDoc&&) noexcept = default;
    CXmlDoc(const CXmlDoc&) = delete;
    CXmlDoc& operator=(const CXmlDoc&) = delete;
    ~CXmlDoc() = default;

    // Replaces the document by a new, empty one with this wrapper's settings.
    void Create();
    // Reads the file and parses it with its address as the document's, so that relative
    // includes, imports and document() calls resolve against its folder. The encoding comes
    // from the file.
    void Load(const std::string& path, XmlSourceKind kind);
    // Parses UTF-8 text, whatever encoding it declares. (The system code page is UTF-8, so the
    // two are one.)
    void LoadXML(std::string_view text, XmlSourceKind kind = XmlSourceKind::Own);
    void LoadXMLUtf8(std::string_view text, XmlSourceKind kind = XmlSourceKind::Own);

    // The code of the last load's parse error (0 for none); when not 0, text becomes the reason,
    // the source line, and the address followed by " line " and the line number, each ended by
    // a line feed.
    uint32_t GetParseErrorText(std::string& text) const;

    // Applies to this document and to every later one: without it, loads drop white-space-only
    // text between elements and node texts are trimmed.
    void SetPreserveWhiteSpace(bool preserve);
    bool GetPreserveWhiteSpace() const { return m_preserveWhiteSpace; }

    // Lets XPath over this document (and every later one) use the prefix xsl.
    void SetXslNamespace();
    bool HasXslNamespace() const { return m_xslNamespace; }

    // The nodes the XPath selects from the document node, in document order; none on failure.
    std::vector<XmlNode> SelectNodes(std::string_view xpath) const;

    // Edits of the first node the XPath selects; nothing happens when none is selected.
    // The text of an element (others are left alone).
    void SetNodeText(std::string_view xpath, const XmlValue& value);
    // The value of an existing attribute; an attribute is never added.
    void SetAttribute(std::string_view xpath, std::string_view name, const XmlValue& value);
    // SetAttribute of "select" with a number.
    void SetSelectNumber(std::string_view xpath, int64_t number);
    // The existing encoding attribute of the stylesheet's top-level xsl:output. A stylesheet
    // that declares no encoding keeps the engine's default.
    void SetXslOutputEncoding(std::string_view encoding);

    // Records a value for the stylesheet's top-level xsl:param of that name, when it has one
    // with a select attribute; later transforms by this stylesheet pass it. Texts arrive as they
    // are, never parsed as XPath. The stylesheet's own tree is not changed.
    // Whether the stylesheet has a top-level xsl:param of that name with a select attribute.
    bool DeclaresXslParam(std::string_view name) const;
    void SetXslParam(std::string_view name, std::string_view text);
    void SetXslParam(std::string_view name, int64_t number);
    template <std::same_as<bool> Bool> void SetXslParam(std::string_view name, Bool value)
    {
        RecordXslParam(name, value ? "true()" : "false()", true);
    }

    // This document transformed by the stylesheet. The stylesheet may change: an output encoding
    // the engine does not know is replaced by UTF-8 in it. The file is replaced only once the
    // transform has succeeded.
    void TransformToFile(CXmlDoc& stylesheet, const std::string& path) const;
    // Every byte of the output, zero bytes included, in the output encoding.
    std::string TransformToString(CXmlDoc& stylesheet) const;

    // The document node (none before Create or a load) and its root element.
    XmlNode Document() const;
    XmlNode DocumentElement() const;
    // Writes Serialize(Document()) through a temporary file renamed over path.
    void SaveToFile(const std::string& path) const;

    // The engine's document, for the XML layer's own code.
    _xmlDoc* get() const { return m_doc.get(); }

    // How the last load trusted the document, and how many bytes it read. A stylesheet loaded as
    // XmlSourceKind::Template reads only inside the folder it was loaded from (nothing when it
    // was loaded from text) and its transforms run under the budgets of platform/XslLimits.h,
    // which grow with the source's byte count.
    XmlSourceKind GetSourceKind() const { return m_kind; }
    size_t GetSourceBytes() const { return m_sourceBytes; }
    // The folder of a document loaded from a file (absolute, lexically normal); "" otherwise.
    const std::string& GetFolder() const { return m_folder; }

private:
    struct ParseError {
        uint32_t code = 0;
        std::string reason;
        std::string source;
        std::string address;
        int line = 0;
    };

    void Parse(std::string_view bytes, const std::string& url, const std::string& address, XmlSourceKind kind,
               bool forceUtf8);
    void RecordXslParam(std::string_view name, std::string value, bool expression);
    std::string Transform(CXmlDoc& stylesheet) const;

    XmlDocPtr m_doc;
    XmlSourceKind m_kind = XmlSourceKind::Own;
    std::string m_folder;
    size_t m_sourceBytes = 0;
    bool m_preserveWhiteSpace = false;
    bool m_xslNamespace = false;
    ParseError m_parseError;
};

// Sets the text of "/prefs/rules/rule[ @ruleid='ErrPageWeight' ]/max" of the settings document.
void SetPageWeightMax(CXmlDoc& settings, int64_t max);
