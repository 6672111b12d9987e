// The markup checker's handlers: each parser event mirrored into the page model, each parser
// message turned into an issue.
#include <algorithm>

#include "checking/HtmlValidator.h"
#include "checking/Rule.h"
#include "crawl/Page.h"
#include "foundation/XmlNode.h"
#include "platform/AsciiCase.h"

namespace {

constexpr std::string_view kNoDtdText =
    "no internal or external document type declaration subset; will parse without validation";

int32_t ToInt(uint32_t value)
{
    return static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX));
}

// Comments and instructions must stay what they are in the serialised model: no "--" inside a
// comment and no "-" at its end, no "?>" inside an instruction. The parser never sends them;
// a damaged stream could.
std::string CommentText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '-' && !out.empty() && out.back() == '-')
            out += ' ';
        out += c;
    }
    if (!out.empty() && out.back() == '-')
        out += ' ';
    return out;
}

std::string InstructionData(std::string_view text)
{
    std::string out(text);
    for (size_t at = out.find("?>"); at != std::string::npos; at = out.find("?>", at + 3))
        out.replace(at, 2, "? >");
    return out;
}

// The text holds what after its first character.
bool HoldsAfterFirst(std::string_view text, std::string_view what)
{
    return text.size() > 1 && text.find(what, 1) != std::string_view::npos;
}

} // namespace

SgmlReplayResult CHtmlValidator::Replay(std::string_view stream, const ReplayOptions& options)
{
    m_replay = options;
    m_lastLine = 0;
    m_breaksLeft = options.lineCount;
    m_open.clear();
    // The parser reports it before the declaration's own event; the stand-in hides it.
    if (options.standIn)
        RaiseNoDtdMessage();
    SgmlReplayResult result = ReplaySgmlStream(stream, *this, options.shift);
    m_open.clear();
    return result;
}

void CHtmlValidator::StartDtd(const SgmlStartDtdEvent& event)
{
    m_lastLine = event.position.line;
    OpenElement("wsx-doctype", ToInt(event.position.line), ToInt(event.position.column), CTextAnalysis::kNotProse);
    if (m_replay.standIn) {
        // The page's own declaration, which names no DTD.
        SetAttributeUtf8("name", m_replay.doctypeName);
    } else {
        SetAttributeUtf8("name", event.name);
        if (event.publicId)
            SetAttributeUtf8("publicid", *event.publicId);
        if (event.systemId)
            SetAttributeUtf8("systemid", *event.systemId);
        if (event.generatedSystemId)
            SetAttributeUtf8("gensysid", *event.generatedSystemId);
    }
    CloseElement();
}

void CHtmlValidator::StartElement(const SgmlStartElementEvent& event)
{
    m_lastLine = event.position.line;
    std::string name = LowerAsciiCopy(event.name);
    std::erase(name, ':');
    m_open.push_back(OpenElement(OutsideName{"", name}, ToInt(event.position.line), ToInt(event.position.column),
                                 GetElementTextType(name)));
    if (name == "rss" || name == "feed") {
        // A news feed: its markup is no page's markup.
        ClearPendingIssues();
        SetParseState(ParseNewsFeed);
        SetKind("rss");
    }
    std::string language;
    for (const SgmlAttribute& attribute : event.attributes) {
        std::string attributeName = LowerAsciiCopy(attribute.name);
        std::string value = attribute.kind == SgmlAttributeKind::Tokenized ? LowerAsciiCopy(attribute.value)
                                                                            : std::string(attribute.value);
        SetAttributeUtf8(OutsideName{"", attributeName}, value);
        if (attributeName == "lang")
            language = std::move(value);
    }
    if (!language.empty())
        GetTextAnalysis().SetLanguage(language);
}

void CHtmlValidator::EndElement(const SgmlEndElementEvent& event)
{
    FlushText();
    m_lastLine = event.position.line;
    // Only what this checker opened is closed: a damaged stream may end more than it began.
    if (m_open.empty())
        return;
    XmlNode element = m_open.back();
    m_open.pop_back();
    std::string name = LowerAsciiCopy(event.name);
    if (element && (name == "style" || name == "script")) {
        // The text, and a style sheet or script hidden in a comment (one beginning with "#" is
        // a server-side instruction).
        std::string text = TextContent(element);
        std::string commentElement = GetPropertyPrefix() + "wsx-comment";
        bool found = false;
        for (XmlNode child = FirstChild(element); child && !found; child = NextSibling(child)) {
            if (Type(child) != XmlNodeType::Element || Name(child) != commentElement)
                continue;
            for (XmlNode comment = FirstChild(child); comment; comment = NextSibling(comment)) {
                if (Type(comment) != XmlNodeType::Comment)
                    continue;
                std::string value = Value(comment);
                if (!value.starts_with("#")) {
                    text += value;
                    found = true;
                }
                break;
            }
        }
        // The model keeps each line break of the page as one CR; the style-sheet checker counts
        // lines at LF only, so a sheet gets its line feeds back to land on page lines.
        if (name == "style")
            std::replace(text.begin(), text.end(), '\r', '\n');
        CheckBuffer(text.data(), text.size(), name == "style" ? "text/css" : "text/javascript");
    }
    CloseElement();
}

void CHtmlValidator::Data(const SgmlDataEvent& event)
{
    std::string text(event.text);
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    uint32_t line = event.position.line;
    if (line > m_lastLine) {
        // Each line between the last recorded one and this text is one CR in the model.
        uint64_t breaks = std::min<uint64_t>(line - m_lastLine, m_breaksLeft);
        m_breaksLeft -= breaks;
        text.insert(0, static_cast<size_t>(breaks), '\r');
        m_lastLine = line;
    }
    AppendText(text);
}

void CHtmlValidator::Pi(const SgmlPiEvent& event)
{
    size_t blank = event.text.find(' ');
    if (blank == std::string_view::npos || LowerAsciiCopy(event.text.substr(0, blank)) != "xml")
        return;
    AppendNode(CreatePI(GetModel(), "wsx-xml", InstructionData(event.text.substr(blank + 1))));
}

void CHtmlValidator::Comment(const SgmlCommentEvent& event)
{
    XmlNodePtr comment = CreateComment(GetModel(), CommentText(event.text));
    OpenElement("wsx-comment", ToInt(event.position.line), ToInt(event.position.column), CTextAnalysis::kNotProse);
    AppendNode(std::move(comment));
    CloseElement();
}

void CHtmlValidator::Message(const SgmlMessageEvent& event)
{
    if (GetParseState() != ParseNormal)
        return;
    const SgmlMessage& message = *event.split;
    // Pages that are no success record only errors.
    const CPage* page = GetPage();
    if (page != nullptr && !page->IsStatusOk() &&
        (event.type == SgmlMessageType::Info || event.type == SgmlMessageType::Warning))
        return;
    // A page without a DTD parsed with the stand-in: the parser's complaint about attribute
    // values it has no declaration for is about the stand-in, not the page.
    if (m_replay.standIn && m_replay.mode == SgmlParseMode::Sgml && message.number == "106")
        return;
    std::string_view text = event.text;
    if (event.type == SgmlMessageType::OtherError) {
        if (HoldsAfterFirst(text, "DTD did not contain element declaration")) {
            SetParseState(ParseMarkupGivenUp);
            Raise(MessageToRule("BadDocType", "", true), event.position.line, event.position.column);
        } else if (HoldsAfterFirst(text, "URL not supported by this version")) {
            return;
        } else if (HoldsAfterFirst(text, "cannot continue") || HoldsAfterFirst(text, "missing marked section end") ||
                   HoldsAfterFirst(text, "end not allowed in processing instruction")) {
            SetParseState(ParseMarkupGivenUp);
        }
    }
    if (HoldsAfterFirst(text, "end tag for") && HoldsAfterFirst(text, "omitted"))
        SetAttributeVariant("wsx-end-tag-omitted", XmlValue(int32_t{-1}));
    Raise(MessageToRule(message.number, message.text, message.entity), message.line, message.column);
}

void CHtmlValidator::Raise(CRule* rule, uint32_t line, uint32_t column)
{
    if (rule == nullptr || rule->GetIgnoreState() != kRuleEnabled || rule->GetFilterState() != 0)
        return;
    CIssue issue;
    issue.rule = rule;
    AddIssue(issue, ToInt(line), ToInt(column));
}

void CHtmlValidator::RaiseNoDtdMessage()
{
    SgmlMessage message;
    message.number = "188";
    message.type = "E";
    message.line = m_replay.declarationEnd.line;
    message.column = m_replay.declarationEnd.column;
    message.text = kNoDtdText;
    std::string whole = std::to_string(message.line) + ":" + std::to_string(message.column - 1) + ":188:E: " +
                        std::string(kNoDtdText);
    SgmlMessageEvent event;
    event.position = m_replay.declarationEnd;
    event.type = SgmlMessageType::OtherError;
    event.text = whole;
    event.split = &message;
    Message(event);
}
