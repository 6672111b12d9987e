// The DOM operations through which checkers mirror a page into the root's model, with the
// rules for names taken from the checked file, the depth cap and the element budget.
#include <algorithm>
#include <climits>
#include <optional>
#include <variant>

#include "checking/Validator.h"
#include "crawl/Page.h"
#include "foundation/DebugLog.h"
#include "foundation/TextConvert.h"
#include "foundation/Utf8.h"

namespace {

// Prefix of the names this code writes into the model itself (wsx-line, wsx-col, wsx-name and the
// others); names from the checked file that start with it are not mirrored as they stand, so a
// page cannot write attributes or elements that read as the model's own.
constexpr std::string_view kReserved = "wsx-";
// Element name used when a page's element name is rejected; OpenNamedElement then records the
// page's own name in wsx-name.
constexpr const char* kStandInElement = "wsx-element";

// Saturates instead of wrapping: 3000000000 becomes INT32_MAX and -3000000000 becomes INT32_MIN.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Only the upper bound can be exceeded: 4294967295 becomes 2147483647.
int32_t ClampToInt32(uint32_t value)
{
    return static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX));
}

bool IsNamespaceDeclaration(std::string_view name)
{
    // Matches "xmlns" and "xmlns:svg" but not "xmlnsfoo".
    return name == "xmlns" || name.starts_with("xmlns:");
}

// Names that reach the XML layer must pass its tests, "xml:" ones included, and read back as
// qualified names: a colon only between a prefix and a local name ("xlink:href"; an HTML page can
// write "a:", ":a" or "a:b:c").
bool IsQualifiedName(std::string_view name)
{
    if (!IsXmlName(name))
        return false;
    size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return true;
    // "xlink:href" has its only colon at 5, with 6 < 10, so it passes; "a:" fails because 2 < 2 is
    // false, and ":a" fails because the colon is at 0.
    return colon > 0 && colon + 1 < name.size() && name.find(':', colon + 1) == std::string_view::npos;
}

} // namespace

int32_t CValidator::PageLine(int32_t line) const
{
    return ClampToInt32(static_cast<int64_t>(m_lineOffset) + line - 1);
}

// The position lives on the root, so all checkers share one current position; while it is frozen,
// calls change nothing.
void CValidator::MovePosition(int32_t line, int32_t column)
{
    CValidator& root = GetRoot();
    if (root.m_positionsFrozen)
        return;
    root.m_currentLine = PageLine(line);
    root.m_currentColumn = column;
}

// Only names marked as outside are tested. The qualified-name test sees m_prefix and the own
// prefix, but the reserved-prefix test sees only the text. original views name's text, so it must
// not outlive name.
std::string CValidator::ElementName(const ModelName& name, std::optional<std::string_view>& original) const
{
    std::string full = m_prefix;
    full += name.OwnPrefix();
    full += name.Text();
    if (name.IsOutside() && (name.Text().starts_with(kReserved) || !IsQualifiedName(full))) {
        original = name.Text();
        return kStandInElement;
    }
    return full;
}

// Unlike element names, attribute names get no m_prefix, and namespace declarations are refused as
// well. Only the first refusal per root is logged, cut to 200 bytes.
bool CValidator::AttributeName(const ModelName& name, std::string& full) const
{
    full = name.OwnPrefix();
    full += name.Text();
    if (!name.IsOutside())
        return true;
    if (!name.Text().starts_with(kReserved) && !IsNamespaceDeclaration(full) && IsQualifiedName(full))
        return true;
    CValidator& root = GetRoot();
    if (!root.m_loggedName) {
        root.m_loggedName = true;
        LogPrintf(LOG_WINDOWS, "CValidator: attribute name '%s' not mirrored (further ones are not logged)\n",
                  RepairUtf8(full.substr(0, 200)).c_str());
    }
    return false;
}

XmlNode CValidator::OpenElement(const ModelName& name, int32_t line, int32_t column, uint32_t textType)
{
    std::optional<std::string_view> original;
    std::string full = ElementName(name, original);
    return OpenNamedElement(full, original, line, column, textType);
}

XmlNode CValidator::OpenNamedElement(const std::string& name, std::optional<std::string_view> original, int32_t line,
                                     int32_t column, uint32_t textType)
{
    // Flushing first puts text read before this tag into the parent, ahead of the new child.
    FlushText();
    CValidator& root = GetRoot();
    MovePosition(line, column);
    // With a budget of 1000, the open that finds 1000 elements already made calls StopAtLimit.
    // That sets m_modelFull, so the next test skips the element. Adding properties bypasses both
    // the budget and the full model.
    if (!root.m_addingProperties && !root.m_modelFull && root.m_elementBudget > 0 &&
        root.m_elementCount >= root.m_elementBudget)
        StopAtLimit("MaxModelElements=" + std::to_string(root.m_elementBudget));
    if (root.m_modelFull && !root.m_addingProperties) {
        // Skipped levels still push a text type, which keeps CloseElement's pops paired with these
        // pushes.
        ++root.m_skippedDepth;
        root.m_textAnalysis.PushTextType(textType);
        return {};
    }
    // Once skipping starts, every descendant is skipped too, whatever its depth, until
    // m_skippedDepth drops back to zero.
    if (root.m_skippedDepth > 0 || root.m_depth >= kMaxModelDepth) {
        if (!root.m_loggedSkip) {
            root.m_loggedSkip = true;
            LogPrintf(LOG_ERRORS, "CValidator: elements nested deeper than %d are not mirrored (line %d)\n",
                      static_cast<int>(kMaxModelDepth), static_cast<int>(root.m_currentLine));
        }
        ++root.m_skippedDepth;
        root.m_textAnalysis.PushTextType(textType);
        return {};
    }
    XmlNode element = AppendElement(root.m_current, name);
    ++root.m_elementCount;
    SetAttr(element, "wsx-line", root.m_currentLine);
    SetAttr(element, "wsx-col", root.m_currentColumn);
    if (original)
        SetAttr(element, "wsx-name", *original);
    root.m_current = element;
    ++root.m_depth;
    root.m_textAnalysis.PushTextType(textType);
    return element;
}

XmlNode CValidator::OpenOwnElement(const char* name, int32_t line, int32_t column)
{
    return OpenNamedElement(name, std::nullopt, line, column, CTextAnalysis::kNotProse);
}

// Skipped levels only pop their text type; they have no node to leave.
void CValidator::CloseElement()
{
    FlushText();
    CValidator& root = GetRoot();
    if (root.m_skippedDepth > 0) {
        --root.m_skippedDepth;
        root.m_textAnalysis.PopTextType();
        return;
    }
    XmlNode closed = root.m_current;
    XmlNode parent = Parent(closed);
    if (!parent)
        return;
    root.m_current = parent;
    --root.m_depth;
    CTextAnalysis record = root.m_textAnalysis.PopTextType();
    // The length figures are written only when the element held text. The text type is always
    // written, falling back to kNotProse when unknown.
    if (record.GetCharacters() > 0) {
        SetAttr(closed, "wsx-longest-paragraph", ClampToInt32(record.GetLongestParagraph()));
        SetAttr(closed, "wsx-longest-sentence", ClampToInt32(record.GetLongestSentence()));
        SetAttr(closed, "wsx-longest-word", ClampToInt32(record.GetLongestWord()));
    }
    SetAttr(closed, "wsx-text-type",
            ClampToInt32(record.GetTextType().value_or(static_cast<uint32_t>(CTextAnalysis::kNotProse))));
}

void CValidator::SetElementPosition(XmlNode node, int32_t line, int32_t column)
{
    MovePosition(line, column);
    // The shared position moves even for non-element nodes, but only elements get the attributes.
    if (Type(node) != XmlNodeType::Element)
        return;
    const CValidator& root = GetRoot();
    SetAttr(node, "wsx-line", root.m_currentLine);
    SetAttr(node, "wsx-col", root.m_currentColumn);
}

void CValidator::AppendText(std::string_view utf8)
{
    // Consecutive calls are buffered and become one text node at the next flush.
    GetRoot().m_pendingText.append(utf8);
}

void CValidator::FlushText()
{
    CValidator& root = GetRoot();
    if (root.m_pendingText.empty())
        return;
    // Once the model is full, buffered text is dropped rather than mirrored.
    if (root.m_modelFull) {
        root.m_pendingText.clear();
        return;
    }
    // Text outside any element (before "doc" or after it closed) has no place in the model.
    if (Type(root.m_current) == XmlNodeType::Element) {
        ::AppendText(root.m_current, root.m_pendingText);
        root.m_textAnalysis.AddText(root.m_pendingText);
    }
    root.m_pendingText.clear();
}

void CValidator::AppendNode(XmlNodePtr node)
{
    // The flush keeps earlier text ahead of the appended node.
    FlushText();
    if (!GetRoot().m_modelFull)
        AppendChild(GetRoot().m_current, std::move(node));
}

XmlNode CValidator::AttributeTarget() const
{
    const CValidator& root = GetRoot();
    // Returns an empty node when the current element was skipped, when the model is full outside
    // property adding, or when the current node is not an element; callers test the result before
    // use.
    if (root.m_skippedDepth > 0 || (root.m_modelFull && !root.m_addingProperties) ||
        Type(root.m_current) != XmlNodeType::Element)
        return {};
    return root.m_current;
}

void CValidator::StopAtLimit(std::string limit)
{
    CValidator& root = GetRoot();
    // Only the first limit acts; later calls keep the first reason. The parse state moves to
    // given-up only from normal, and m_parseLimit keeps text such as "MaxModelElements=1000".
    if (root.m_modelFull)
        return;
    root.m_modelFull = true;
    root.m_pendingText.clear();
    if (root.m_parseState == ParseNormal)
        root.m_parseState = ParseMarkupGivenUp;
    LogPrintf(LOG_ERRORS, "CValidator: %s stopped at the page budget %s (line %d)\n",
              root.m_page != nullptr ? root.m_page->GetUrl().c_str() : "the page", limit.c_str(),
              static_cast<int>(root.m_currentLine));
    root.m_parseLimit = std::move(limit);
}

void CValidator::SetAttribute(const ModelName& name, std::string_view text)
{
    SetAttributeUtf8(name, text);
}

void CValidator::SetAttributeUtf8(const ModelName& name, std::string_view text)
{
    XmlNode element = AttributeTarget();
    std::string full;
    if (element && AttributeName(name, full))
        SetAttr(element, full, text);
}

void CValidator::SetAttributeWide(const ModelName& name, std::u16string_view text)
{
    XmlNode element = AttributeTarget();
    std::string full;
    if (element && AttributeName(name, full))
        SetAttr(element, full, WideToUtf8(text));
}

void CValidator::SetAttributeVariant(const ModelName& name, const XmlValue& value)
{
    XmlNode element = AttributeTarget();
    std::string full;
    if (element && AttributeName(name, full))
        std::visit([&](const auto& v) { SetAttr(element, full, v); }, value);
}
