// CCssValidator: the style-sheet engine's callbacks mirrored into the page model, the colour
// contrast of rule sets and the syntax errors as issues.
#include "checking/CssValidator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "checking/CheckerRegistry.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "crawl/Link.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "platform/AsciiCase.h"

namespace {

// The rule is looked up by this name each time a syntax error is raised.
constexpr const char* kErrorRule = "W3cCssError";

// Texts of constructs whose errors go unrecorded when one of them follows the error.
constexpr std::array<std::string_view, 5> kExcuses = {"rect(", "(auto", "quotes", "/*/*/", "!important"};

struct SizeKeyword {
    std::string_view keyword;
    std::string_view points;
};
// Keyword sizes are written as these point values; any keyword not listed gets kOtherSizePoints.
constexpr std::array<SizeKeyword, 7> kSizeKeywords = {{{"xx-small", "8"},
                                                       {"x-small", "9"},
                                                       {"small", "10"},
                                                       {"medium", "12"},
                                                       {"large", "14"},
                                                       {"x-large", "16"},
                                                       {"xx-large", "18"}}};
constexpr std::string_view kOtherSizePoints = "12";

// The text a term gives its property element (before lower-casing).
std::string TermText(const css::Term& term)
{
    switch (term.type) {
    case css::TermType::Number:
        // Number and RgbFunction terms print themselves. Uri, Function and UnicodeRange terms give
        // empty text; Property writes a Uri's address into a wsx-url child instead.
        return term.number.Print();
    case css::TermType::String:
    case css::TermType::Ident:
        return term.text;
    case css::TermType::Hash:
        return "#" + term.text;
    case css::TermType::RgbFunction:
        return term.rgb ? term.rgb->Print() : std::string();
    case css::TermType::Uri:
    case css::TermType::Function:
    case css::TermType::UnicodeRange:
        break;
    }
    return {};
}

const char* AdditionalName(css::AdditionalKind kind)
{
    switch (kind) {
    case css::AdditionalKind::Class:
        return "class";
    case css::AdditionalKind::Pseudo:
        return "pseudo";
    case css::AdditionalKind::Id:
        return "id";
    case css::AdditionalKind::Attribute:
        break;
    }
    // Attribute selectors, and any value outside the cases above, are named "attribute".
    return "attribute";
}

float ChannelLuminance(uint8_t channel)
{
    float v = static_cast<float>(channel) / 255.0f;
    // This is the sRGB-to-linear step of the WCAG relative luminance: channel 0 gives 0, and
    // channel 255 gives 1.
    return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

int32_t Brightness(const css::Rgb& colour)
{
    // Weighted brightness with integer division: white gives (299+587+114)×255/1000 = 255, and
    // black gives 0.
    return (299 * colour.r + 587 * colour.g + 114 * colour.b) / 1000;
}

// Ends a parse from inside a callback once the page model takes nothing more.
struct ModelFullStop {};

// "MaxCssTerms" for a parser; 0 for no bound.
size_t TermBudget()
{
    int32_t budget = HasGlobalPrefs() ? GetGlobalPrefs().maxCssTerms.Get() : 0;
    // No settings, and a zero or negative value, all mean no bound.
    return budget > 0 ? static_cast<size_t>(budget) : 0;
}

} // namespace

CCssValidator::CCssValidator(CValidator& creator) : CValidator(creator) {}

CCssValidator::~CCssValidator() = default;

void CCssValidator::CheckBuffer(const char* data, size_t length, std::string_view /*mimeType*/)
{
    // Only the first "<!--" and the first "-->" after it are blanked, with spaces of the same
    // length. Lines, columns and offsets therefore stay as in the source: "<!-- a{} -->" parses as
    // "     a{}    ".
    std::string copy = length > 0 ? std::string(data, length) : std::string();
    if (std::optional<size_t> open = FindNoCase(copy, "<!--")) {
        copy.replace(*open, 4, 4, ' ');
        size_t after = *open + 4;
        if (std::optional<size_t> close = FindNoCase(std::string_view(copy).substr(after), "-->"))
            copy.replace(after + *close, 3, 3, ' ');
    }
    m_parser = css::Parser::FromBuffer(copy);
    copy = std::string();
    m_parser->SetMaxTerms(TermBudget());
    css::Parser& parser = *m_parser;
    // The parser is also passed as the parse context, which Error uses for locations and IsExcused
    // uses for the input text.
    Run(parser, [&parser](css::Handler& handler) { parser.Parse(handler); });
}

void CCssValidator::ParseMimeType(const std::string& path, std::string_view /*mimeType*/)
{
    m_parser = css::Parser::FromFile(path);
    // A file that cannot be opened gives no parser; nothing is mirrored, and no error is raised
    // here.
    if (m_parser == nullptr)
        return;
    m_parser->SetMaxTerms(TermBudget());
    css::Parser& parser = *m_parser;
    Run(parser, [&parser](css::Handler& handler) { parser.Parse(handler); });
}

void CCssValidator::Run(const css::ParseContext& context, const std::function<void(css::Handler&)>& parse)
{
    // The depth at the start lets the loop below close every element the parse opened, and nothing
    // above it.
    const int32_t depth = GetDepth();
    m_context = &context;
    // Detach clears m_context on every exit, including exceptions that are not ModelFullStop. A
    // later Error callback then finds null and returns.
    struct Detach {
        const css::ParseContext*& context;
        ~Detach() { context = nullptr; }
    } detach{m_context};
    m_ruleOpen = false;
    try {
        parse(*this);
    } catch (const ModelFullStop&) {
        // What was mirrored stays; the rest of the sheet is not read.
    }
    // A rule set left open by a truncated sheet, or by a stop.
    while (GetDepth() > depth) {
        int32_t before = GetDepth();
        CloseElement();
        // If CloseElement stops reducing the depth, the loop ends instead of spinning.
        if (GetDepth() == before)
            break;
    }
    m_ruleOpen = false;
    m_style.reset();
    m_parser.reset();
}

void CCssValidator::StopIfModelFull() const
{
    // The exception unwinds through the parser's Parse up to the catch in Run.
    if (IsModelFull())
        throw ModelFullStop();
}

void CCssValidator::TermLimit()
{
    // The message carries the budget in force, e.g. "MaxCssTerms=500".
    StopAtLimit("MaxCssTerms=" + std::to_string(TermBudget()));
}

void CCssValidator::StartSelector(const css::SelectorList& selectors)
{
    StopIfModelFull();
    // A rule set that was never ended is closed first, so rule elements never nest inside one
    // another.
    if (m_ruleOpen) {
        CloseElement();
        m_ruleOpen = false;
    }
    m_style.reset();
    // An empty selector list opens the rule at the default location.
    const css::Location at = selectors.empty() ? css::Location{} : selectors.front().loc;
    OpenElement("wsx-rule", at.line, at.column, CTextAnalysis::kNotProse);
    m_ruleOpen = true;
    // Error ignores errors on lines before this one while the block is open.
    m_blockLine = at.line;
    m_style.emplace();
    for (const css::Selector& selector : selectors)
        WriteSelector(selector);
}

void CCssValidator::WriteSelector(const css::Selector& selector)
{
    OpenElement("wsx-selector", selector.loc.line, selector.loc.column, CTextAnalysis::kNotProse);
    // The first simple selector writes its type and extra selectors onto the outer element. Each
    // later one gets its own child element that carries only its type and is closed at once. For
    // "div.a p" the result is an outer element with element=div and class=a, holding a child with
    // element=p; extra selectors after the first are not written.
    for (size_t i = 0; i < selector.chain.size(); ++i) {
        const css::SimpleSelector& simple = selector.chain[i];
        if (i > 0)
            OpenElement("wsx-selector", simple.loc.line, simple.loc.column, CTextAnalysis::kNotProse);
        if (!simple.type.empty())
            SetAttributeUtf8("element", LowerAsciiCopy(simple.type));
        if (i == 0) {
            for (const css::AdditionalSelector& extra : simple.additional)
                SetAttributeUtf8(AdditionalName(extra.kind), LowerAsciiCopy(extra.name));
        } else {
            CloseElement();
        }
    }
    CloseElement();
}

void CCssValidator::EndSelector(const css::SelectorList& /*selectors*/)
{
    // Without an open rule, e.g. after a rule was closed on the way into a media block, nothing is
    // closed.
    if (!m_ruleOpen)
        return;
    // The contrast attributes land on the rule element, because each property element has been
    // closed by now. Missing colours give the sentinel values 1000 and 100.
    if (m_style) {
        SetAttributeVariant("wsx-brightness-diff", BrightnessDifference(m_style->color, m_style->background));
        SetAttributeVariant("wsx-color-diff", ColorDifference(m_style->color, m_style->background));
        SetAttributeUtf8("wsx-luminosity-ratio", FormatRatio(LuminosityRatio(m_style->color, m_style->background)));
        m_style.reset();
    }
    CloseElement();
    m_ruleOpen = false;
    m_blockLine = 0;
}

void CCssValidator::Property(std::string_view name, const css::Location& nameLoc, const std::vector<css::Term>& terms,
                             bool /*important*/)
{
    // Seeing the same name offset twice is treated as a parser loop. The CSilentError is not a
    // ModelFullStop, so it passes through Run's catch to the caller.
    if (nameLoc.offset == m_lastPropertyOffset) {
        LogPrintf(LOG_ERRORS, "CCssValidator::property_cb loop detected at offset %ld\n",
                  static_cast<long>(nameLoc.offset));
        throw new CSilentError(QV_SOURCE_FILE, __LINE__);
    }
    m_lastPropertyOffset = nameLoc.offset;
    StopIfModelFull();
    // The offset is recorded even for a property with no terms, which produces no element.
    if (terms.empty())
        return;
    const std::string lowerName = LowerAsciiCopy(name);
    // One element per term, side by side; the last stays open for the style's attributes.
    for (size_t i = 0; i < terms.size(); ++i) {
        const css::Term& term = terms[i];
        // The element name is "wsx-" plus the lower-cased property name, e.g. "wsx-color".
        OpenElement(OutsideName{"wsx-", lowerName}, term.loc.line, term.loc.column, CTextAnalysis::kNotProse);
        if (term.type == css::TermType::Uri) {
            // The link takes the position of the property name, not of the url term.
            AddLink(term.text, LinkEmbedded, nameLoc.line, nameLoc.column, false, std::string_view());
            OpenElement("wsx-url", term.loc.line, term.loc.column, CTextAnalysis::kNotProse);
            AppendText(term.text);
            CloseElement();
        } else {
            AppendText(LowerAsciiCopy(TermText(term)));
        }
        // Only hash colours feed the contrast; an rgb() term is printed but not stored. For
        // "background", a hash in any term position is taken.
        if (term.type == css::TermType::Hash && term.rgb && m_style) {
            if (lowerName == "color")
                m_style->color = term.rgb;
            else if (lowerName == "background-color" || lowerName == "background")
                m_style->background = term.rgb;
        }
        if (i + 1 < terms.size())
            CloseElement();
    }
    // The style's attributes go onto the last term element, which is still open. font-family is
    // never passed to Apply.
    if (m_style && lowerName != "font-family" && m_style->Apply(lowerName, terms))
        WriteStyleAttributes(lowerName);
    CloseElement();
}

void CCssValidator::WriteStyleAttributes(std::string_view lowerName)
{
    if (lowerName == "color") {
        if (m_style->color)
            SetAttributeUtf8("rgb", m_style->color->Print());
        return;
    }
    if (lowerName == "background-color" || lowerName == "background") {
        if (m_style->background)
            SetAttributeUtf8("rgb", m_style->background->Print());
        return;
    }
    if (lowerName != "font-size" || !m_style->fontSize)
        return;
    const css::FontSize& size = *m_style->fontSize;
    if (size.predefined) {
        // Keywords are compared exactly as the parser reports them; an unknown keyword gets 12.
        std::string_view points = kOtherSizePoints;
        for (const SizeKeyword& entry : kSizeKeywords)
            if (entry.keyword == size.keyword)
                points = entry.points;
        SetAttributeUtf8("value", points);
        SetAttributeUtf8("units", "pt");
        return;
    }
    // The leading digits of the printed size, then the rest: "1.5em" gives 1 and ".5em".
    std::string printed = size.number.Print();
    size_t digits = 0;
    while (digits < printed.size() && printed[digits] >= '0' && printed[digits] <= '9')
        ++digits;
    // A printed size with no leading digits gives an empty value, and the whole text goes into
    // units.
    SetAttributeUtf8("value", std::string_view(printed).substr(0, digits));
    SetAttributeUtf8("units", std::string_view(printed).substr(digits));
}

void CCssValidator::StartMedia(const css::MediaList& media, const css::Location& loc)
{
    StopIfModelFull();
    OpenElement("wsx-media", loc.line, loc.column, CTextAnalysis::kNotProse);
    m_blockLine = loc.line;
    SetMediaAttributes(media, false);
}

void CCssValidator::EndMedia(const css::MediaList& /*media*/)
{
    CloseElement();
    m_blockLine = 0;
}

void CCssValidator::ImportStyle(const css::MediaList& media, std::string_view uri, std::string_view /*defaultNs*/,
                                const css::Location& loc)
{
    StopIfModelFull();
    OpenElement("at-import", loc.line, loc.column, CTextAnalysis::kNotProse);
    m_blockLine = loc.line;
    SetAttributeUtf8("uri", uri);
    // A medium "uri" would overwrite the address.
    SetMediaAttributes(media, true);
    CloseElement();
    m_blockLine = 0;
}

void CCssValidator::SetMediaAttributes(const css::MediaList& media, bool skipUri)
{
    for (const std::string& medium : media) {
        std::string lower = LowerAsciiCopy(medium);
        if (skipUri && lower == "uri")
            continue;
        // Each medium becomes an attribute named and valued by its lower-cased text, e.g.
        // screen="screen".
        SetAttributeUtf8(OutsideName{"", lower}, lower);
    }
}

bool CCssValidator::IsExcused(int64_t offset)
{
    // An error is excused when one of the texts occurs from its offset on; so it suffices to know
    // where the last occurrence of any of them begins, found once.
    if (!m_lastExcuse) {
        // The last position is computed once and kept in m_lastExcuse. Worked: with "!important"
        // last at offset 500, an error at offset 480 is excused and one at 520 is not. With none
        // of the texts present, last stays −1.
        std::string_view text = m_context->InputFrom(0);
        int64_t last = -1;
        for (std::string_view excuse : kExcuses)
            if (std::optional<size_t> at = FindLastNoCase(text, excuse))
                last = std::max(last, static_cast<int64_t>(*at));
        m_lastExcuse = last;
    }
    return *m_lastExcuse >= offset;
}

void CCssValidator::Error()
{
    if (m_context == nullptr)
        return;
    const css::Location at = m_context->CurrentLocation();
    if (IsExcused(at.offset))
        return;
    // Errors before the open block's first line, or before the last reported error's line, are
    // dropped. Several errors on one line all pass this test; m_blockLine is 0 outside blocks.
    if (at.line < m_blockLine || at.line < m_lastErrorLine)
        return;
    // Where the rule is off, no later error of the sheet raises it either: the line counts the same.
    RaiseRuleIssue([](CValidator&) { return GetRuleSet().FindRule(kErrorRule); }, CIssue(), at.line, at.column);
    m_lastErrorLine = at.line;
}

float CCssValidator::RelativeLuminance(const css::Rgb& colour)
{
    return 0.2126f * ChannelLuminance(colour.r) + 0.7152f * ChannelLuminance(colour.g) +
           0.0722f * ChannelLuminance(colour.b);
}

float CCssValidator::LuminosityRatio(const std::optional<css::Rgb>& foreground,
                                     const std::optional<css::Rgb>& background)
{
    // 100 lies above any real ratio: white on black gives (1 + 0.05)/(0 + 0.05) = 21.
    if (!foreground || !background)
        return 100.0f;
    float a = RelativeLuminance(*foreground);
    float b = RelativeLuminance(*background);
    return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f);
}

int32_t CCssValidator::ColorDifference(const std::optional<css::Rgb>& foreground,
                                       const std::optional<css::Rgb>& background)
{
    // 1000 lies above the largest real difference, 3 × 255 = 765.
    if (!foreground || !background)
        return 1000;
    return std::abs(foreground->r - background->r) + std::abs(foreground->g - background->g) +
           std::abs(foreground->b - background->b);
}

int32_t CCssValidator::BrightnessDifference(const std::optional<css::Rgb>& foreground,
                                            const std::optional<css::Rgb>& background)
{
    // 1000 lies above the largest real brightness difference, 255.
    if (!foreground || !background)
        return 1000;
    return std::abs(Brightness(*foreground) - Brightness(*background));
}

std::string CCssValidator::FormatRatio(float ratio)
{
    std::array<char, 32> buffer{};
    // General format with 7 significant digits drops trailing zeros: 21 prints as "21" and 4.5 as
    // "4.5". A failed conversion gives an empty string.
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), ratio,
                                      std::chars_format::general, 7);
    if (error != std::errc())
        return {};
    return std::string(buffer.data(), end);
}

void RegisterCssValidator()
{
    // Each "css" child checker is built over its creator, and so writes into the creator's root
    // model.
    RegisterChecker("css", [](CValidator& creator) { return std::make_unique<CCssValidator>(creator); });
}
