// Gumbo's tree and errors written as the markup stream.
#include "Html5Tree.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/sgml/SgmlProlog.h"

namespace sgml_program {

namespace {

// The leading fields of Gumbo's error record. Its public header leaves the record opaque (the
// errors vector holds pointers to it); these are the fields of version 0.10.1, which the build
// requires (Source/platform/sgml/CMakeLists.txt). Every record is checked before it is used.
struct GumboErrorView {
    // Gumbo's error type, compared against the GumboErrorType values below; Errors skips any
    // record whose type is negative or above kUnacknowledgedSelfClosingTag before reading the
    // rest.
    int type;
    // Where Gumbo saw the error; Errors raises a line or column of 0 to 1 before writing it.
    GumboSourcePosition position;
    // Points into the parsed page when Gumbo has the error's source text; ErrorOffset turns it
    // into a byte offset and rejects any pointer outside the page.
    const char* originalText;
    // Only the parser member is read here, for tree-building errors and unacknowledged
    // self-closing tags.
    union {
        uint64_t codepoint;
        struct {
            // A GumboTokenKind value: what kind of token the tree builder was given when it raised
            // the error.
            int inputType;
            // A GumboTag value; KindOf casts it back to GumboTag to test for void and foreign
            // elements.
            int inputTag;
            // Compared only with kInsertionModeInitial, to tell a missing declaration from other
            // tree-building errors.
            int insertionMode;
        } parser;
    } v;
};

// Gumbo's error types, in the order of its enumeration.
enum GumboErrorType : int {
    // The values must match Gumbo's enumeration one for one, since KindOf switches on the raw int
    // from the record; the last one also bounds the types Errors accepts.
    kUtf8Invalid = 0,
    kUtf8Truncated,
    kUtf8Null,
    kNumericRefNoDigits,
    kNumericRefWithoutSemicolon,
    kNumericRefInvalid,
    kNamedRefWithoutSemicolon,
    kNamedRefInvalid,
    kTagStartsWithQuestion,
    kTagEof,
    kTagInvalid,
    kCloseTagEmpty,
    kCloseTagEof,
    kCloseTagInvalid,
    kScriptEof,
    kAttrNameEof,
    kAttrNameInvalid,
    kAttrDoubleQuoteEof,
    kAttrSingleQuoteEof,
    kAttrUnquotedEof,
    kAttrUnquotedRightBracket,
    kAttrUnquotedEquals,
    kAttrAfterEof,
    kAttrAfterInvalid,
    kDuplicateAttr,
    kSolidusEof,
    kSolidusInvalid,
    kDashesOrDoctype,
    kCommentEof,
    kCommentInvalid,
    kCommentBangAfterDoubleDash,
    kCommentDashAfterDoubleDash,
    kCommentSpaceAfterDoubleDash,
    kCommentEndBangEof,
    kDoctypeEof,
    kDoctypeInvalid,
    kDoctypeSpace,
    kDoctypeRightBracket,
    kDoctypeSpaceOrRightBracket,
    kDoctypeEnd,
    kParser,
    kUnacknowledgedSelfClosingTag,
};

// Gumbo's token types and its first insertion mode, for tree-building errors.
enum GumboTokenKind : int {
    // Matched against the parser member's inputType in TreeErrorKind; the order must follow
    // Gumbo's token type enumeration.
    kTokenDoctype = 0,
    kTokenStartTag,
    kTokenEndTag,
    kTokenComment,
    kTokenWhitespace,
    kTokenCharacter,
    kTokenCdata,
    kTokenNull,
    kTokenEof,
};
constexpr int kInsertionModeInitial = 0;

// The boolean attributes of HTML: present means true, whatever the value.
constexpr std::array<std::string_view, 34> kBooleanAttributes = {
    "allowfullscreen", "async",    "autofocus",          "autoplay",       "checked",  "compact",
    "controls",        "declare",  "default",            "defer",          "disabled", "formnovalidate",
    "hidden",          "inert",    "ismap",              "itemscope",      "loop",     "multiple",
    "muted",           "nohref",   "nomodule",           "noresize",       "noshade",  "novalidate",
    "nowrap",          "open",     "playsinline",        "readonly",       "required", "reversed",
    "selected",        "shadowrootclonable", "shadowrootdelegatesfocus", "shadowrootserializable",
};

// Elements on which "/>" is allowed: the void elements, plus svg and math, which open foreign
// content where any element may close itself.
bool IsVoidOrForeignTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
        return true;
    default:
        return false;
    }
}

// A linear search over the 34 names; the name must already be lower case to match.
bool IsBooleanAttribute(std::string_view name)
{
    return std::find(kBooleanAttributes.begin(), kBooleanAttributes.end(), name) != kBooleanAttributes.end();
}

// ASCII only and independent of the locale, so bytes of multi-byte UTF-8 sequences pass through
// unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII case-insensitive equality; sizes are compared first, so a shorter prefix never matches.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// Positions of byte offsets as Gumbo counts them, for offsets asked in increasing order.
class PositionCounter {
public:
    // Starts at offset 0 with the default SgmlPosition and no pending carriage return.
    explicit PositionCounter(std::string_view text) : m_text(text) {}

    // Counts forward from the last offset asked, so increasing offsets cost one pass over the page
    // in all.
    SgmlPosition At(size_t offset)
    {
        // An offset behind the last one restarts the count from the page's start: still correct,
        // but it rescans.
        if (offset < m_offset)
            *this = PositionCounter(m_text);
        // Offsets past the end give the position at the end of the page.
        offset = std::min(offset, m_text.size());
        for (; m_offset < offset; ++m_offset) {
            auto c = static_cast<unsigned char>(m_text[m_offset]);
            if (c == '\n' && m_afterCr) {
                m_afterCr = false;
                continue;
            }
            m_afterCr = c == '\r';
            if (c == '\n' || c == '\r') {
                ++m_position.line;
                m_position.column = 1;
            } else if ((c & 0xC0) != 0x80) {
                ++m_position.column;
            }
        }
        return m_position;
    }

private:
    // The page being counted; the counter keeps only a view, so the page must outlive it.
    std::string_view m_text;
    // The offset m_position describes.
    size_t m_offset = 0;
    SgmlPosition m_position;
    // Whether the byte just counted was a carriage return, so a following line feed is skipped.
    bool m_afterCr = false;
};

// Where the document type declaration that Gumbo read stands: its "<" and its ">" (offsets).
struct DoctypePlace {
    // Offset of the declaration's "<".
    size_t start = 0;
    // When no ">" follows the declaration, this equals start.
    size_t end = 0; // of its ">"
};

// The declaration opens the page (after blanks, comments and instructions the prolog scan
// reads), or it is the first "<!doctype" before the first element.
std::optional<DoctypePlace> FindDoctype(std::string_view page, size_t firstElement)
{
    // The prolog scan's end is taken as one past the ">", hence the minus one; an end of 0 means
    // it found no closed declaration and the search below runs instead.
    if (std::optional<SgmlDoctype> scanned = ScanSgmlDoctype(page); scanned && scanned->end != 0)
        return DoctypePlace{scanned->start, scanned->end - 1};
    // Only the text before the first element with a source position is searched, since Gumbo reads
    // a declaration only in front of the document's root.
    std::string_view before = page.substr(0, std::min(firstElement, page.size()));
    // Steps from "<!" to "<!" until one is a case-insensitive "<!doctype": "<!DocType html>"
    // matches, while "<!--" is passed over.
    for (size_t at = before.find("<!"); at != std::string_view::npos; at = before.find("<!", at + 2)) {
        if (!EqualsNoCase(before.substr(at, 9), "<!doctype"))
            continue;
        // The ">" is looked for in the whole page, so an unclosed declaration still gets a place,
        // with its end at its "<".
        size_t close = page.find('>', at);
        return DoctypePlace{at, close == std::string_view::npos ? at : close};
    }
    return std::nullopt;
}

// A conforming declaration of an HTML document: <!DOCTYPE html>, also with the legacy system
// identifier.
bool IsConformingDoctype(const GumboDocument& document)
{
    // Gumbo may leave each field null; null reads as empty here.
    std::string_view name = document.name != nullptr ? document.name : "";
    std::string_view publicId = document.public_identifier != nullptr ? document.public_identifier : "";
    std::string_view systemId = document.system_identifier != nullptr ? document.system_identifier : "";
    // The name must be exactly "html" in lower case; any public identifier, or a system identifier
    // other than the legacy one, makes the declaration nonconforming.
    return name == "html" && publicId.empty() && (systemId.empty() || systemId == "about:legacy-compat");
}

class TreeWriter {
public:
    // m_start records how much of out was already there, so the cap and the final truncation count
    // only what this writer appends.
    TreeWriter(std::string_view page, uint32_t cap, std::string& out)
        : m_page(page), m_positions(page), m_out(out), m_writer(out), m_start(out.size()), m_cap(cap)
    {
    }

    // False once the stream reached the cap.
    bool Full() const { return m_out.size() - m_start >= m_cap; }

    void Write(const GumboOutput& output, Html5TreeOutcome& outcome)
    {
        // The stream's header comes first; every record below follows it.
        m_writer.Header();
        const GumboDocument& document = output.document->v.document;
        size_t firstElement = m_page.size();
        for (unsigned i = 0; i < document.children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(document.children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT && child->v.element.start_pos.line != 0)
                firstElement = std::min<size_t>(firstElement, child->v.element.start_pos.offset);
        }
        std::optional<DoctypePlace> place;
        // A declaration is looked for in the page only when Gumbo reports one.
        if (document.has_doctype)
            place = FindDoctype(m_page, firstElement);
        // SIZE_MAX when there is none, so no doctype error's offset can match it in TreeErrorKind.
        m_doctypeOffset = place ? place->start : SIZE_MAX;
        // A page without a declaration gets the fault that it has none instead.
        if (place)
            Error(m_positions.At(place->end), Html5ErrorKind::NoDtd);

        // With no declaration there is nothing to place, so it counts as already written.
        bool doctypeWritten = !place;
        for (unsigned i = 0; i < document.children.length && !Full(); ++i) {
            const auto* child = static_cast<const GumboNode*>(document.children.data[i]);
            // The declaration record goes in front of the first child that starts after its "<",
            // keeping records in page order: a comment before the declaration is written first,
            // the root element after it.
            if (!doctypeWritten && StartOffset(*child) > place->start) {
                Doctype(document, *place);
                doctypeWritten = true;
            }
            Node(*child);
        }
        // Every child started before the declaration, or the cap stopped the loop first; the
        // declaration is written last.
        if (!doctypeWritten)
            Doctype(document, *place);
        // Errors follow the whole tree; they stop too once the stream is full.
        Errors(output, document);
        // The count is every error Gumbo recorded, including those skipped, merged or not written
        // because of the limit.
        outcome.errors = output.errors.length;
        // The records may run past the cap, since fullness is tested only between records; the
        // stream is then cut to exactly the cap, which can end inside a record.
        if (Full()) {
            m_out.resize(m_start + m_cap);
            outcome.result = Html5TreeResult::StreamCap;
        }
    }

    // Writes the closing record with the error count and the parse's time; WriteHtml5Stream calls
    // it only when the cap was not reached.
    void End(uint32_t errors, uint32_t micros)
    {
        SgmlPhaseTimes times;
        times.generatorMade = 0;
        times.endOfRun = micros;
        m_writer.EndRecord(errors, true, times);
    }

private:
    // Elements and templates share the element member and texts, whitespace, comments and CDATA
    // share the text member, so one offset field serves all; a document node counts as offset 0.
    static size_t StartOffset(const GumboNode& node)
    {
        if (node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE)
            return node.v.element.start_pos.offset;
        if (node.type == GUMBO_NODE_DOCUMENT)
            return 0;
        return node.v.text.start_pos.offset;
    }

    // Positions only move forward in the stream; a node moved by the tree builder (text
    // fostered out of a table) keeps its own.
    SgmlPosition Place(const GumboSourcePosition& position)
    {
        if (position.line == 0)
            return m_last;
        // A column of 0 is raised to 1.
        SgmlPosition place{position.line, std::max(position.column, 1u)};
        // Only a later position moves m_last, so a fostered node written with an earlier position
        // does not pull later positionless records back.
        if (place.line > m_last.line || (place.line == m_last.line && place.column > m_last.column))
            m_last = place;
        return place;
    }

    // The declaration record: position of its "<", name, a flags byte for which identifiers
    // follow, then those identifiers in that order; empty ones are left out, not written empty.
    void Doctype(const GumboDocument& document, const DoctypePlace& place)
    {
        m_writer.Begin(SgmlTag::StartDtd);
        SgmlPosition position = m_positions.At(place.start);
        m_writer.Position(position.line, position.column);
        m_writer.XmlText(document.name != nullptr ? document.name : "");
        std::string_view publicId = document.public_identifier != nullptr ? document.public_identifier : "";
        std::string_view systemId = document.system_identifier != nullptr ? document.system_identifier : "";
        uint8_t flags = (publicId.empty() ? 0 : kSgmlHasPublicId) | (systemId.empty() ? 0 : kSgmlHasSystemId);
        m_writer.Byte(flags);
        if (!publicId.empty())
            m_writer.XmlText(publicId);
        if (!systemId.empty())
            m_writer.XmlText(systemId);
        m_writer.End();
    }

    // The tree, without recursion: a hostile page nests as deep as the limit lets it.
    void Node(const GumboNode& root)
    {
        // One open element and the index of the next child to visit.
        struct Open {
            const GumboNode* node;
            unsigned next;
        };
        // The explicit stack replaces recursion; its depth is bounded by the nesting
        // FindExcessNesting lets through.
        std::vector<Open> open;
        // Writes one node's record; an element also gets pushed, so its children are visited
        // before its end record.
        auto visit = [&](const GumboNode& node) {
            switch (node.type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                StartElement(node.v.element);
                open.push_back({&node, 0});
                break;
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                Text(node.v.text);
                break;
            case GUMBO_NODE_COMMENT:
                Comment(node.v.text);
                break;
            case GUMBO_NODE_DOCUMENT:
                break;
            }
        };
        // A root that is text or a comment is written by visit and leaves the stack empty.
        visit(root);
        // When the stream fills, the loop stops and elements still open get no end record.
        while (!open.empty() && !Full()) {
            Open& top = open.back();
            const GumboElement& element = top.node->v.element;
            if (top.next < element.children.length) {
                // Advances the parent's index before descending, so on return the next sibling is
                // visited.
                visit(*static_cast<const GumboNode*>(element.children.data[top.next++]));
                continue;
            }
            EndElement(element);
            open.pop_back();
        }
    }

    // The name in m_name; a known HTML element's name without a copy.
    std::string_view ElementName(const GumboElement& element)
    {
        // A known HTML element's name is Gumbo's own lower-case string, which needs no copy.
        if (element.tag != GUMBO_TAG_UNKNOWN && element.tag_namespace == GUMBO_NAMESPACE_HTML)
            return gumbo_normalized_tagname(element.tag);
        // Other names are built in m_name, so the returned view holds only until the next call.
        std::string& name = m_name;
        name.clear();
        if (element.tag != GUMBO_TAG_UNKNOWN) {
            name = gumbo_normalized_tagname(element.tag);
        } else {
            // For an unknown tag, Gumbo's original text, narrowed to the bare tag name by
            // gumbo_tag_from_original_text and lower-cased here.
            GumboStringPiece piece = element.original_tag;
            if (piece.data != nullptr && piece.length > 0)
                gumbo_tag_from_original_text(&piece);
            name.assign(piece.data != nullptr ? piece.data : "", piece.length);
            std::transform(name.begin(), name.end(), name.begin(), Lower);
        }
        // SVG names get back the mixed case the standard gives them, as
        // gumbo_normalize_svg_tagname returns for a lower-case name it knows.
        if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
            GumboStringPiece piece{name.data(), name.size()};
            if (const char* adjusted = gumbo_normalize_svg_tagname(&piece))
                name = adjusted;
        }
        // A tag with no readable name is still written with a name.
        if (name.empty())
            name = "unknown";
        return name;
    }

    // The name with the prefix of its namespace, in m_attribute unless it has none.
    std::string_view AttributeName(const GumboAttribute& attribute)
    {
        // A null name reads as empty.
        std::string_view name = attribute.name != nullptr ? attribute.name : "";
        std::string_view prefix;
        switch (attribute.attr_namespace) {
        case GUMBO_ATTR_NAMESPACE_XLINK:
            prefix = "xlink:";
            break;
        case GUMBO_ATTR_NAMESPACE_XML:
            prefix = "xml:";
            break;
        case GUMBO_ATTR_NAMESPACE_XMLNS:
            // The attribute named "xmlns" itself stays unprefixed; other XMLNS-namespace
            // attributes become "xmlns:" plus the name.
            prefix = name == "xmlns" ? "" : "xmlns:";
            break;
        case GUMBO_ATTR_NAMESPACE_NONE:
            break;
        }
        // Unprefixed names are returned as Gumbo's own string; prefixed ones live in m_attribute
        // until the next call.
        if (prefix.empty())
            return name;
        m_attribute.assign(prefix);
        m_attribute += name;
        return m_attribute;
    }

    void StartElement(const GumboElement& element)
    {
        m_writer.Begin(SgmlTag::StartElement);
        SgmlPosition position = Place(element.start_pos);
        m_writer.Position(position.line, position.column);
        m_writer.XmlText(ElementName(element));
        // The attribute count comes before the attributes so the reader knows how many name, kind
        // and value triples follow.
        m_writer.Number(element.attributes.length);
        // The boolean rule applies only to elements in the HTML namespace.
        bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
            std::string_view name = AttributeName(attribute);
            std::string_view value = attribute.value != nullptr ? attribute.value : "";
            m_writer.XmlText(name);
            // Every attribute is written with the Cdata kind.
            m_writer.Byte(static_cast<uint8_t>(SgmlAttributeKind::Cdata));
            // An empty value on a boolean attribute of an HTML element is written as its name:
            // <input disabled> gives disabled with the value "disabled".
            m_writer.XmlText(html && value.empty() && IsBooleanAttribute(name) ? name : value);
        }
        m_writer.End();
    }

    void EndElement(const GumboElement& element)
    {
        m_writer.Begin(SgmlTag::EndElement);
        SgmlPosition position = Place(element.end_pos);
        // An end tag's position is never earlier than the last one written; an element Gumbo
        // closed without an end tag of its own takes the latest position instead.
        if (position.line < m_last.line || (position.line == m_last.line && position.column < m_last.column))
            position = m_last;
        m_writer.Position(position.line, position.column);
        m_writer.XmlText(ElementName(element));
        m_writer.End();
    }

    // One data record per line of the text, each at the line it stands on.
    void Text(const GumboText& text)
    {
        // The first line starts at the node's own position; Place also moves m_last there.
        SgmlPosition position = Place(text.start_pos);
        std::string_view rest = text.text != nullptr ? text.text : "";
        for (;;) {
            size_t lineEnd = rest.find('\n');
            m_writer.Begin(SgmlTag::Data);
            m_writer.Position(position.line, position.column);
            // The line's text without its line feed; the last piece runs to the text's end.
            m_writer.XmlText(rest.substr(0, lineEnd));
            m_writer.End();
            // Text ending in a line feed writes a last, empty record for the line after it: "a\n"
            // gives "a" and "".
            if (lineEnd == std::string_view::npos || Full())
                break;
            rest.remove_prefix(lineEnd + 1);
            // Lines after the first start at column 1 of the next line.
            position = {position.line + 1, 1};
            // Moves m_last to the start of that line, so later positionless records come after it.
            Place({position.line, 1, 0});
        }
    }

    // The comment's text, as Gumbo gives it, in one record even when it spans lines.
    void Comment(const GumboText& text)
    {
        m_writer.Begin(SgmlTag::Comment);
        SgmlPosition position = Place(text.start_pos);
        m_writer.Position(position.line, position.column);
        m_writer.XmlText(text.text != nullptr ? text.text : "");
        m_writer.End();
    }

    // One error record: position, then the kind as one byte.
    void Error(SgmlPosition position, Html5ErrorKind kind)
    {
        m_writer.Begin(SgmlTag::Html5Error);
        m_writer.Position(position.line, position.column);
        m_writer.Byte(static_cast<uint8_t>(kind));
        m_writer.End();
    }

    // The byte the error points at, when the record points into the page.
    std::optional<size_t> ErrorOffset(const GumboErrorView& error) const
    {
        const char* text = error.originalText;
        // A pointer equal to the page's end is accepted, giving an offset of the page's size,
        // which callers must check before reading the page there.
        if (text == nullptr || text < m_page.data() || text > m_page.data() + m_page.size())
            return std::nullopt;
        return static_cast<size_t>(text - m_page.data());
    }

    // The kind of a Gumbo error under today's standard; none for what is valid markup now.
    std::optional<Html5ErrorKind> KindOf(const GumboErrorView& error, const GumboDocument& document) const
    {
        using K = Html5ErrorKind;
        // Returns none for errors that are not written, so Errors skips them.
        switch (error.type) {
        case kUtf8Invalid:
        case kUtf8Truncated:
            return std::nullopt; // the page reaches the parser as valid UTF-8
        case kUtf8Null:
            return K::NullCharacter;
        case kNumericRefNoDigits:
            return K::CharRefWithoutDigits;
        case kNumericRefWithoutSemicolon:
        case kNamedRefWithoutSemicolon:
            return K::CharRefWithoutSemicolon;
        case kNumericRefInvalid:
            return K::InvalidCharRef;
        case kNamedRefInvalid:
            return K::UnknownCharRef;
        case kTagStartsWithQuestion:
            return K::ProcessingInstruction;
        case kTagEof:
        case kCloseTagEof:
        case kAttrNameEof:
        case kAttrDoubleQuoteEof:
        case kAttrSingleQuoteEof:
        case kAttrUnquotedEof:
        case kAttrAfterEof:
        case kSolidusEof:
            return K::EofInTag;
        case kTagInvalid:
        case kCloseTagInvalid:
            return K::InvalidTagStart;
        case kCloseTagEmpty:
            return K::MissingEndTagName;
        case kScriptEof:
            return K::EofInScript;
        case kAttrNameInvalid:
            return K::InvalidAttributeName;
        case kAttrUnquotedRightBracket:
            return K::MissingAttributeValue;
        case kAttrUnquotedEquals:
            return K::InvalidUnquotedValue;
        case kAttrAfterInvalid:
            return K::MissingSpaceBetweenAttributes;
        case kDuplicateAttr:
            return K::DuplicateAttribute;
        case kSolidusInvalid:
            return K::UnexpectedSolidus;
        case kDashesOrDoctype:
            return K::BogusComment;
        case kCommentEof:
        case kCommentEndBangEof:
            return K::EofInComment;
        case kCommentInvalid: {
            // "<!-->" and "<!--->" are faults; "--" followed by other text inside a comment was
            // one in 2015 and is valid now.
            std::optional<size_t> at = ErrorOffset(error);
            // Only an error pointing at a ">" in the page can be one of these two faults.
            if (!at || *at >= m_page.size() || m_page[*at] != '>')
                return std::nullopt;
            std::string_view before = m_page.substr(0, *at);
            // Only "<!-->" and "<!--->" are written; any other invalid-comment record is dropped.
            if (before.ends_with("<!--") || before.ends_with("<!---"))
                return K::EmptyCommentClosed;
            return std::nullopt;
        }
        case kCommentBangAfterDoubleDash:
            return K::IncorrectlyClosedComment;
        case kCommentDashAfterDoubleDash:
        case kCommentSpaceAfterDoubleDash:
            return std::nullopt; // valid now
        case kDoctypeEof:
            return K::EofInDoctype;
        case kDoctypeInvalid:
        case kDoctypeSpace:
        case kDoctypeRightBracket:
        case kDoctypeSpaceOrRightBracket:
        case kDoctypeEnd:
            return K::InvalidDoctype;
        case kParser:
            // Tree-building errors are sorted by the token and insertion mode they carry.
            return TreeErrorKind(error, document);
        case kUnacknowledgedSelfClosingTag:
            // Gumbo forgets to acknowledge "/>" on a void element whose start tag it processes
            // a second time (a meta tag that implies the head); "/>" on void and foreign
            // elements is valid.
            if (IsVoidOrForeignTag(static_cast<GumboTag>(error.v.parser.inputTag)))
                return std::nullopt;
            // On any other element, "/>" is a fault.
            return K::SelfClosingNonVoid;
        default:
            return std::nullopt;
        }
    }

    // Doctype tokens are sorted by place and conformance; other tokens in the initial mode mean
    // the page has no declaration; the rest by token kind.
    std::optional<Html5ErrorKind> TreeErrorKind(const GumboErrorView& error, const GumboDocument& document) const
    {
        using K = Html5ErrorKind;
        // The token's kind, as Gumbo's token type value.
        int token = error.v.parser.inputType;
        if (token == kTokenDoctype) {
            std::optional<size_t> at = ErrorOffset(error);
            // The declaration Gumbo read at the found place is a fault only when it does not
            // conform; a doctype token anywhere else is misplaced.
            if (at && *at == m_doctypeOffset)
                return IsConformingDoctype(document) ? std::nullopt : std::optional<K>(K::BadDoctype);
            return K::MisplacedDoctype;
        }
        // A token other than a doctype reaching the initial insertion mode means the page has no
        // declaration.
        if (error.v.parser.insertionMode == kInsertionModeInitial)
            return K::MissingDoctype;
        switch (token) {
        case kTokenStartTag:
            return K::UnexpectedStartTag;
        case kTokenEndTag:
            return K::UnexpectedEndTag;
        case kTokenWhitespace:
        case kTokenCharacter:
            return K::UnexpectedText;
        case kTokenNull:
            return K::NullCharacter;
        case kTokenEof:
            return K::EofWithOpenElements;
        // Comments, CDATA and other tokens are not written.
        default:
            return std::nullopt;
        }
    }

    void Errors(const GumboOutput& output, const GumboDocument& document)
    {
        // Counts only errors written, up to kHtml5MaxErrors.
        size_t written = 0;
        // The last kind and position written, for merging repeats.
        std::optional<std::pair<Html5ErrorKind, SgmlPosition>> previous;
        for (unsigned i = 0; i < output.errors.length && written < kHtml5MaxErrors && !Full(); ++i) {
            const auto* error = static_cast<const GumboErrorView*>(output.errors.data[i]);
            // Null records and types outside the known range are skipped without reading the rest
            // of the record.
            if (error == nullptr || error->type < 0 || error->type > kUnacknowledgedSelfClosingTag)
                continue;
            std::optional<Html5ErrorKind> kind = KindOf(*error, document);
            if (!kind)
                continue;
            // Gumbo's positions are used here, not PositionCounter's, both counting a tab as one
            // column.
            SgmlPosition position{std::max(error->position.line, 1u), std::max(error->position.column, 1u)};
            // An element left open at the end is reported once per element, all at the end.
            if (previous && previous->first == *kind && previous->second == position)
                continue;
            // Only the record just before is compared, so the same error at the same place with
            // others between them is written again.
            previous = {*kind, position};
            Error(position, *kind);
            ++written;
        }
    }

    // The page the tree was parsed from; ErrorOffset and the comment checks read it.
    std::string_view m_page;
    PositionCounter m_positions;
    // The caller's string the stream is appended to.
    std::string& m_out;
    SgmlStreamWriter m_writer;
    // Size of out when the writer was made; Full and the truncation count from here.
    size_t m_start;
    // Most bytes this writer may append.
    uint32_t m_cap;
    // Offset of the found declaration's "<", SIZE_MAX when there is none.
    size_t m_doctypeOffset = SIZE_MAX;
    // The latest position written, kept by Place and used for positionless nodes and end tags.
    SgmlPosition m_last;
    std::string m_name;
    std::string m_attribute;
};

// The hook WriteHtml5Stream installs for Allocate; it is one global for the whole process.
Html5OutOfMemory g_outOfMemory = nullptr;

// Gumbo's allocator: a failed allocation of a nonzero size calls the hook, and aborts the process
// if the hook returns or none is set.
void* Allocate(void* /*userdata*/, size_t size)
{
    void* memory = std::malloc(size);
    // A null result for a zero size is passed back as it is.
    if (memory == nullptr && size != 0) {
        if (g_outOfMemory != nullptr)
            g_outOfMemory();
        std::abort();
    }
    return memory;
}

// Gumbo's deallocator, pairing Allocate's malloc.
void Deallocate(void* /*userdata*/, void* memory)
{
    std::free(memory);
}

// ASCII letters only: "<" followed by anything else starts no tag in the scan.
bool IsTagNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSpace(char c)
{
    // The HTML whitespace characters that end a tag name.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Linear search over a short list of names.
bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// A quick scan of the raw page, not a parse, returning the offset of the "<" of the first start
// tag that nests deeper than limit, or npos. Example: with a limit of 2, "<div><div><div>" returns
// 10, the third "<div>".
size_t FindExcessNesting(std::string_view page, size_t limit)
{
    size_t depth = 0;
    size_t at = 0;
    std::string name;
    while ((at = page.find('<', at)) != std::string_view::npos) {
        size_t tag = at;
        std::string_view rest = page.substr(at);
        // Comments are skipped whole; an unclosed one runs to the page's end.
        if (rest.starts_with("<!--")) {
            size_t close = page.find("-->", at + 4);
            at = close == std::string_view::npos ? page.size() : close + 3;
            continue;
        }
        // Declarations and processing instructions are skipped up to their first ">".
        if (rest.starts_with("<!") || rest.starts_with("<?")) {
            size_t close = page.find('>', at);
            at = close == std::string_view::npos ? page.size() : close + 1;
            continue;
        }
        bool end = rest.starts_with("</");
        size_t nameStart = at + (end ? 2 : 1);
        // A "<" or "</" not followed by a letter is text; the scan resumes after it.
        if (nameStart >= page.size() || !IsTagNameStart(page[nameStart])) {
            at = nameStart;
            continue;
        }
        size_t nameEnd = nameStart;
        while (nameEnd < page.size() && !IsSpace(page[nameEnd]) && page[nameEnd] != '>' && page[nameEnd] != '/')
            ++nameEnd;
        // At most 16 bytes of the name are kept; every name tested below is shorter, so a longer
        // name matches none.
        name.assign(page.substr(nameStart, std::min<size_t>(nameEnd - nameStart, 16)));
        std::transform(name.begin(), name.end(), name.begin(), Lower);
        // The tag's end, past quoted values.
        size_t close = nameEnd;
        char quote = 0;
        // Quotes are followed so a ">" inside an attribute value does not end the tag.
        for (; close < page.size(); ++close) {
            char c = page[close];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        // A "/" right before the ">" marks the tag self-closing; an unclosed tag running to the
        // page's end is never self-closing.
        bool selfClosing = close > nameEnd && close < page.size() && page[close - 1] == '/';
        at = close == page.size() ? close : close + 1;
        // Void elements, elements whose end tag may be left out, and html, head and body neither
        // add nor remove depth.
        bool nests = !IsOneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image",
                                     "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr", "p",
                                     "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "tbody", "thead",
                                     "tfoot", "colgroup", "caption", "rb", "rt", "rp", "rtc", "html", "head", "body"});
        if (end) {
            // End tags of nesting elements lower the depth, never below 0, whether or not they
            // match an open element.
            if (nests && depth > 0)
                --depth;
            continue;
        }
        // These elements hold raw text, which is skipped up to the first case-insensitive "</"
        // plus their name; they add no depth.
        if (IsOneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"})) {
            // Raw text up to its own end tag.
            std::string endTag = "</" + name;
            size_t found = at;
            for (;; ++found) {
                found = page.find("</", found);
                // Each "</" that does not start the element's end tag is stepped past, and the
                // search goes on from its next byte.
                if (found == std::string_view::npos || EqualsNoCase(page.substr(found, endTag.size()), endTag))
                    break;
            }
            at = found == std::string_view::npos ? page.size() : found;
            continue;
        }
        // Everything after a plaintext start tag is text, so the scan ends.
        if (name == "plaintext")
            break;
        // Only a start tag that nests and is not self-closing adds depth, and the first to pass
        // the limit is returned.
        if (nests && !selfClosing && ++depth > limit)
            return tag;
    }
    return std::string_view::npos;
}

// Parses the page with Gumbo and appends the stream to out; a page too deep is cut before its
// excess tag and reported TooDeep, with the part before it still parsed and written.
Html5TreeOutcome WriteHtml5Stream(std::string_view page, uint32_t streamCap, std::string& out,
                                  Html5OutOfMemory outOfMemory)
{
    auto start = std::chrono::steady_clock::now();
    Html5TreeOutcome outcome;
    // The scan runs before Gumbo sees the page, so Gumbo never builds a tree deeper than the limit
    // allows, by this scan's count.
    size_t excess = FindExcessNesting(page, kHtml5MaxNesting);
    if (excess != std::string_view::npos) {
        outcome.result = Html5TreeResult::TooDeep;
        // The position of the cut, counted on the full page.
        outcome.cutAt = PositionCounter(page).At(excess);
        page = page.substr(0, excess);
    }
    // Set before parsing, since every allocation Gumbo makes goes through Allocate.
    g_outOfMemory = outOfMemory;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = Allocate;
    options.deallocator = Deallocate;
    // A tab counts as one column, as PositionCounter counts it.
    options.tab_stop = 1;
    // Gumbo copies the stack of open elements into every tree-building error: beyond the errors
    // that can be written, they would only cost memory in the square of the nesting.
    options.max_errors = static_cast<int>(kHtml5MaxErrors * 2);
    GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
    // The stream is about two to three times the page.
    out.reserve(out.size() + std::min<size_t>(page.size() * 3 + 4096, streamCap));
    TreeWriter writer(page, streamCap, out);
    Html5TreeOutcome written;
    // The writer's own outcome is kept apart so it cannot overwrite a TooDeep result; only the
    // error count and a StreamCap result are taken from it.
    writer.Write(*output, written);
    outcome.errors = written.errors;
    // The tree is freed once written; End below needs only the counts.
    gumbo_destroy_output(&options, output);
    // A stream cut at the cap gets no end record, and StreamCap replaces TooDeep.
    if (written.result == Html5TreeResult::StreamCap) {
        outcome.result = Html5TreeResult::StreamCap;
        return outcome;
    }
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    // The elapsed time, clamped to just below kSgmlPhaseNotReached so a long parse is never read
    // as that value.
    writer.End(outcome.errors, static_cast<uint32_t>(std::min<int64_t>(micros.count(), kSgmlPhaseNotReached - 1)));
    return outcome;
}

} // namespace sgml_program
