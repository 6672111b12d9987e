// The markup checker's handlers: each parser event mirrored into the page model, each parser
// message turned into an issue.
#include <algorithm>
#include <optional>

#include "checking/HtmlValidator.h"
#include "checking/Rule.h"
#include "checking/RuleSet.h"
#include "crawl/Page.h"
#include "foundation/XmlNode.h"
#include "platform/AsciiCase.h"

namespace {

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

bool IsTagSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The value of the attribute in the start tag that begins at the text's start, as written
// (quotes removed); none when the tag does not hold it.
std::optional<std::string_view> AttributeAsWritten(std::string_view tag, std::string_view attribute)
{
    size_t at = 1;
    while (at < tag.size() && !IsTagSpace(tag[at]) && tag[at] != '>')
        ++at;
    for (;;) {
        while (at < tag.size() && IsTagSpace(tag[at]))
            ++at;
        if (at >= tag.size() || tag[at] == '>' || tag[at] == '<')
            return std::nullopt;
        size_t nameStart = at;
        while (at < tag.size() && !IsTagSpace(tag[at]) && tag[at] != '=' && tag[at] != '>')
            ++at;
        std::string_view name = tag.substr(nameStart, at - nameStart);
        while (at < tag.size() && IsTagSpace(tag[at]))
            ++at;
        std::string_view value;
        if (at < tag.size() && tag[at] == '=') {
            ++at;
            while (at < tag.size() && IsTagSpace(tag[at]))
                ++at;
            if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
                size_t close = tag.find(tag[at], at + 1);
                if (close == std::string_view::npos)
                    return std::nullopt;
                value = tag.substr(at + 1, close - at - 1);
                at = close + 1;
            } else {
                size_t start = at;
                while (at < tag.size() && !IsTagSpace(tag[at]) && tag[at] != '>')
                    ++at;
                value = tag.substr(start, at - start);
            }
        }
        if (name.empty())
            return std::nullopt;
        if (EqualsNoCase(name, attribute))
            return value;
    }
}

// Tokens as the parser gives them: runs of blanks made one space, none at either end.
std::string NormalisedTokens(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (IsTagSpace(c)) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The markup checker that raised an issue (or, for a model built ahead, the one of the page's
// check): its rules are made per page.
CHtmlValidator& AsMarkupChecker(CValidator& checker)
{
    return static_cast<CHtmlValidator&>(checker);
}

} // namespace

SgmlReplayResult CHtmlValidator::Replay(std::string_view stream, const ReplayOptions& options)
{
    m_replay = options;
    m_lastLine = 0;
    m_breaksLeft = options.lineCount;
    m_open.clear();
    m_sourceLines.clear();
    // The parser reports it before the declaration's own event; the stand-in hides it.
    if (options.standIn)
        RaiseNoDtdMessage();
    SgmlReplayResult result = ReplaySgmlStream(stream, *this, options.shift);
    m_open.clear();
    m_replay.source = {};
    m_sourceLines.clear();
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
    // The HTML5 tree builder gives names in the case they have (foreign ones in mixed case).
    const bool html5 = m_replay.mode == SgmlParseMode::Html5;
    std::string name = html5 ? std::string(event.name) : LowerAsciiCopy(event.name);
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
        std::string attributeName = html5 ? std::string(attribute.name) : LowerAsciiCopy(attribute.name);
        // Keywords of a token group in lower case; ids, references and other names as written.
        std::string value;
        switch (attribute.kind) {
        case SgmlAttributeKind::Cdata:
            value = attribute.value;
            break;
        case SgmlAttributeKind::Tokenized:
            value = LowerAsciiCopy(attribute.value);
            break;
        case SgmlAttributeKind::Name:
            value = m_replay.mode == SgmlParseMode::Sgml ? WrittenNameToken(event, attribute.name, attribute.value)
                                                         : std::string(attribute.value);
            break;
        }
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
    std::string_view text = event.text;
    if (event.type == SgmlMessageType::OtherError) {
        if (HoldsAfterFirst(text, "DTD did not contain element declaration")) {
            SetParseState(ParseMarkupGivenUp);
            Raise([](CValidator& checker) { return AsMarkupChecker(checker).MessageToRule("BadDocType", "", true); },
                  event.position.line, event.position.column);
        } else if (HoldsAfterFirst(text, "URL not supported by this version")) {
            return;
        } else if (HoldsAfterFirst(text, "cannot continue") || HoldsAfterFirst(text, "missing marked section end") ||
                   HoldsAfterFirst(text, "end not allowed in processing instruction")) {
            SetParseState(ParseMarkupGivenUp);
        }
    }
    if (HoldsAfterFirst(text, "end tag for") && HoldsAfterFirst(text, "omitted"))
        SetAttributeVariant("wsx-end-tag-omitted", XmlValue(int32_t{-1}));
    Raise(
        [number = std::string(message.number), text = std::string(message.text), entity = message.entity](
            CValidator& checker) { return AsMarkupChecker(checker).MessageToRule(number, text, entity); },
        message.line, message.column);
}

void CHtmlValidator::Html5Error(const SgmlHtml5ErrorEvent& event)
{
    if (GetParseState() != ParseNormal)
        return;
    Raise([kind = event.kind](CValidator& checker) { return AsMarkupChecker(checker).Html5ErrorToRule(kind); },
          event.position.line, event.position.column);
}

std::string CHtmlValidator::WrittenNameToken(const SgmlStartElementEvent& event, std::string_view attribute,
                                             std::string_view folded)
{
    std::string lowered = LowerAsciiCopy(folded);
    std::string_view source = m_replay.source;
    if (source.empty())
        return lowered;
    if (m_sourceLines.empty()) {
        m_sourceLines.push_back(0);
        for (size_t at = source.find('\n'); at != std::string_view::npos; at = source.find('\n', at + 1))
            m_sourceLines.push_back(at + 1);
    }
    uint32_t line = event.position.line;
    if (line == 0 || line > m_sourceLines.size())
        return lowered;
    // The column counts characters.
    size_t at = m_sourceLines[line - 1];
    for (uint32_t column = 1; column < event.position.column && at < source.size() && source[at] != '\n'; ++column) {
        ++at;
        while (at < source.size() && (static_cast<unsigned char>(source[at]) & 0xC0) == 0x80)
            ++at;
    }
    if (at >= source.size() || source[at] != '<')
        return lowered;
    std::optional<std::string_view> written = AttributeAsWritten(source.substr(at), attribute);
    if (!written)
        return lowered;
    std::string tokens = NormalisedTokens(*written);
    return EqualsNoCase(tokens, folded) ? tokens : lowered;
}

void CHtmlValidator::Raise(const RuleFinder& find, uint32_t line, uint32_t column)
{
    RaiseRuleIssue(find, CIssue(), ToInt(line), ToInt(column));
}

void CHtmlValidator::RaiseNotParsed(const std::string& cause)
{
    SetParseState(ParseNotParsed);
    CIssue issue;
    issue.details.push_back("The markup parser program could not be run: " + cause + ".");
    RaiseRuleIssue([](CValidator&) { return GetRuleSet().FindRule("StdMarkupNotParsed"); }, std::move(issue), 1, 1,
                   IssueEffect::Note);
}

void CHtmlValidator::RaiseNoDtdMessage()
{
    SgmlMessage message;
    message.number = "188";
    message.type = "E";
    message.line = m_replay.declarationEnd.line;
    message.column = m_replay.declarationEnd.column;
    message.text = kNoDtdMessage;
    std::string whole = std::to_string(message.line) + ":" + std::to_string(message.column - 1) + ":188:E: " +
                        std::string(kNoDtdMessage);
    SgmlMessageEvent event;
    event.position = m_replay.declarationEnd;
    event.type = SgmlMessageType::OtherError;
    event.text = whole;
    event.split = &message;
    Message(event);
}
