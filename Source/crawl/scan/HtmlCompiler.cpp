// The link grammar's actions: links, title, DOCTYPE, META and PARAM records of a page.
#include "crawl/scan/HtmlCompiler.h"

#include <algorithm>
#include <chrono>

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/MiscUtil.h"
#include "foundation/ParserMessage.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"
#include "platform/AsciiCase.h"
#include "scanners/HtmlGram.h"

namespace {

// This is the status text id that CountLink passes to ShowStatusFormat, together with the number
// of links seen.
constexpr uint32_t kTextAnalyzingLink = 50010;

// A steady clock is used, so a change to the wall clock cannot upset the status interval.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// These tokens start or end a tag. NextToken clears the kept rel on each of them, so one tag's rel
// never reaches a link of the next tag.
bool IsTagToken(int token)
{
    switch (token) {
    case T_startAnchor:
    case T_endAnchor:
    case T_startLink:
    case T_startBase:
    case T_startImg:
    case T_startFrame:
    case T_startArea:
    case T_startMeta:
    case T_startApplet:
    case T_startParam:
    case T_startScript:
    case T_endScript:
    case T_startTitle:
    case T_endTitle:
    case T_startTag:
    case T_endTag:
    case E_unexpectedEquals:
        return true;
    default:
        return false;
    }
}

// Browsers drop tabs and line ends from addresses; a line end must not reach a request header.
void RemoveTabsAndLineEnds(std::string& text)
{
    std::erase_if(text, [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
}

// A case-insensitive substring test, used on META content, rel text and PARAM names.
bool Contains(std::string_view text, std::string_view searched)
{
    return FindNoCase(text, searched).has_value();
}

// Every format takes the line number first and at most one string. A code with no case here, such
// as kHtmlBrokenTag, gets the internal-error text.
const char* ParseErrorFormat(int code)
{
    switch (code) {
    case kHtmlNoCloseTag:
        return "line %d: missing close tag";
    case kHtmlNoDocType:
        return "line %d: missing DOCTYPE";
    case kHtmlBrokenDocType:
        return "line %d: badly formed DOCTYPE";
    case kHtmlBrokenWordDoc:
        return "line %d: missing \" after CONTENT=\"Inte";
    case kHtmlBrokenAttr:
        return "line %d: unexpected character after %s";
    case kHtmlUnexpectedToken:
        return "line %d: unexpected markup after %s";
    case kHtmlUnexpectedAttr:
        return "line %d: unexpected attribute after %s";
    case kHtmlUnexpectedEquals:
        return "line %d: unexpected '=' after tag name";
    case kHtmlNotHtml:
        return "line %d: document does not start with an HTML tag";
    default:
        return "line %d: internal error at '%s'";
    }
}

} // namespace

// The scanner gets this compiler, so its Report can call back ParseError. The clock for the status
// interval starts at construction, not at Parse.
CHtmlCompiler::CHtmlCompiler(FILE* input, CPage& page)
    : m_scanner(input, *this), m_page(page), m_startMs(NowMs())
{
}

CHtmlCompiler::~CHtmlCompiler() = default;

void CHtmlCompiler::Parse()
{
    // html_yyparse pulls its tokens through NextToken and calls the action slots as rules
    // complete.
    html_yyparse(*this);
    // The scanner's failure waited until the generated parser had returned and freed its stack.
    m_scanner.RethrowPendingError();
}

void CHtmlCompiler::Error(const char* message)
{
    // A scanner failure ends the input early; the parser's complaint about that says nothing.
    if (!IsLogging(LOG_WINDOWS) || m_scanner.HasPendingError())
        return;
    // Before the first token, and once end of input (0) has been returned, the token text is shown
    // as "(null)".
    std::string tokenText = m_scanner.GetLastToken() > 0 ? TokenText() : std::string("(null)");
    LogPrintf(LOG_WINDOWS, "%s line %d: %s at %s\n", m_page.GetUrl().c_str(), m_line,
              MapParserMessage(message).c_str(), tokenText.c_str());
}

int CHtmlCompiler::NextToken()
{
    // A stop is sticky. Once one is seen, every later call returns 0 (end of input), so the parser
    // winds down even if the run state changes back.
    if (m_stopped || IsStoppingOrExiting(GetRunState())) {
        m_stopped = true;
        return 0;
    }
    // Nothing may unwind through the generated C parser: a failure ends the input here and
    // Parse throws it once the parser has returned.
    int token = m_scanner.GuardedToken([this] { return m_scanner.Lex(); });
    // This is the position of the token just read. MakeLink stamps new links with it unless
    // SetPosition has set an override.
    m_line = m_scanner.GetLine();
    m_column = m_scanner.GetColumn();
    ++m_tokens;
    if (IsTagToken(token))
        m_tagRel.clear();
    return token;
}

std::string CHtmlCompiler::TokenText() const
{
    return m_scanner.GetTokenText();
}

std::string CHtmlCompiler::ToUtf8(const CHtmlText& text) const
{
    // Text is decoded with the page's charset, which was settled before the parse.
    return text.ToUtf8(m_page.GetCharset().view());
}

std::string CHtmlCompiler::LinkText(const CHtmlText& text) const
{
    std::string out = ToUtf8(text);
    RemoveTabsAndLineEnds(out);
    return out;
}

std::unique_ptr<CLink> CHtmlCompiler::MakeLink(int32_t type, std::string_view text) const
{
    auto link = std::make_unique<CLink>(type, text, &m_page);
    // A nonzero override line or column wins; both zero means no override.
    if (m_overrideLine != 0 || m_overrideColumn != 0)
        link->SetPosition(m_overrideLine, m_overrideColumn);
    else
        link->SetPosition(m_line, m_column);
    return link;
}

bool CHtmlCompiler::MayAddLinks() const
{
    return m_page.HasFlag(kPageFollowLinks) && m_page.GetOwnLink().HasFlag(kLinkTargetExists);
}

void CHtmlCompiler::AttrURL(int32_t type)
{
    // A second href arrived before the first anchor was closed. The first link is added now so it
    // is not lost.
    if (m_anchor.link != nullptr) {
        LogPrintf(LOG_WINDOWS, "AttrURL adding unused link %s\n", m_anchor.link->GetWrittenUrl().c_str());
        AddURL();
    }
    std::string text = LinkText(m_scanner.GetTokenValue());
    LogPrintf(LOG_WINDOWS, "AttrURL %s\n", text.c_str());
    // The rel already seen in this tag goes with the link. An AttrRel after the href updates it as
    // well.
    m_anchor.rel = m_tagRel;
    m_anchor.link = MakeLink(type, text);
    CountLink();
}

void CHtmlCompiler::AttrISMAP()
{
    if (m_anchor.link == nullptr) {
        LogPrintf(LOG_WINDOWS, "AttrsISMAP no current link!!!\n");
        return;
    }
    // The type is fixed when a link is made; the anchor's link is made again as an image map.
    std::unique_ptr<CLink> link = std::make_unique<CLink>(*m_anchor.link, LinkNoFollow);
    link->SetPosition(m_anchor.link->GetLine(), m_anchor.link->GetColumn());
    m_anchor.link = std::move(link);
    LogPrintf(LOG_WINDOWS, "AttrISMAP: ignoring URL %s\n", m_anchor.link->GetWrittenUrl().c_str());
}

void CHtmlCompiler::AttrRel()
{
    // The rel is kept for the whole tag; NextToken clears it at the next tag token.
    m_tagRel = ToUtf8(m_scanner.GetTokenValue());
    if (m_anchor.link != nullptr)
        m_anchor.rel = m_tagRel;
}

void CHtmlCompiler::AttrRev()
{
    if (IsLogging(LOG_WINDOWS))
        LogPrintf(LOG_WINDOWS, "AttrRev: %s\n", ToUtf8(m_scanner.GetTokenValue()).c_str());
}

void CHtmlCompiler::AttrTitle()
{
    if (IsLogging(LOG_WINDOWS))
        LogPrintf(LOG_WINDOWS, "AttrTitle: %s\n", ToUtf8(m_scanner.GetTokenValue()).c_str());
}

CHtmlCompiler::PendingMeta& CHtmlCompiler::Meta()
{
    // The record is made on the first META attribute. AddMeta takes it away, so each META element
    // starts from a fresh record.
    if (m_meta == nullptr)
        m_meta = std::make_unique<PendingMeta>();
    return *m_meta;
}

void CHtmlCompiler::MetaName()
{
    Meta().name = m_scanner.GetTokenValue();
    Meta().hasName = true;
}

void CHtmlCompiler::MetaHttpEquiv()
{
    // http-equiv fills the same name slot as name=, so a later name attribute in the same tag
    // replaces it.
    MetaName();
    Meta().httpEquiv = true;
}

void CHtmlCompiler::MetaContent()
{
    Meta().content = m_scanner.GetTokenValue();
    Meta().hasContent = true;
}

void CHtmlCompiler::AddMeta()
{
    if (m_meta == nullptr)
        return;
    // The record is moved out first, so every return below leaves nothing behind for the next
    // META.
    std::unique_ptr<PendingMeta> meta = std::move(m_meta);
    std::string name = ToUtf8(meta->name);
    std::string content = ToUtf8(meta->content);
    // The name and content are stored even when one of them is missing; only the checks below need
    // both.
    m_page.SetMetaValue(name, content);
    if (!meta->hasName || !meta->hasContent)
        return;
    if (EqualsNoCase(name, "Robots")) {
        // NOFOLLOW or NONE anywhere in the content, in any case, turns off link following when the
        // robot protocol preference is on.
        if (GetGlobalPrefs().useRobotProtocol != 0 && (Contains(content, "NOFOLLOW") || Contains(content, "NONE"))) {
            m_page.SetFollowLinks(false);
            CWeb* web = FindWeb();
            CSite* mainSite = web != nullptr ? web->GetMainSite() : nullptr;
            // The main site is blocked only when this page is that site's first page.
            if (mainSite != nullptr && mainSite->GetFirstPage() == &m_page)
                mainSite->SetBlocked(true);
            LogPrintf(LOG_WINDOWS, "AddMeta: ignoring links due to Robots META tag\n");
        }
    } else if (EqualsNoCase(name, "Content-Type")) {
        // The type only: the page's charset was settled before the parse (TakeDeclaredCharset).
        if (!Contains(content, "utf-16")) {
            CPageHeaders& headers = m_page.GetHeaders();
            // SetContentType may replace the charset. Saving it and putting it back keeps the one
            // chosen before the parse. A content naming utf-16 is ignored entirely.
            PooledString charset = headers.charset;
            headers.SetContentType(content);
            headers.charset = charset;
        }
    } else if (EqualsNoCase(name, "Refresh")) {
        // Everything after the first '=' is the target: "5; URL=/next" gives "/next". A Refresh
        // without '=' adds nothing.
        size_t equals = content.find('=');
        if (equals != std::string::npos) {
            std::string target = content.substr(equals + 1);
            RemoveTabsAndLineEnds(target);
            AddTypedLink(LinkNormal, target, false);
        }
    }
}

CHtmlCompiler::PendingParam& CHtmlCompiler::Param()
{
    if (m_param == nullptr)
        m_param = std::make_unique<PendingParam>();
    return *m_param;
}

void CHtmlCompiler::ParamName()
{
    Param().name = m_scanner.GetTokenValue();
}

void CHtmlCompiler::ParamValue()
{
    Param().value = m_scanner.GetTokenValue();
}

void CHtmlCompiler::AddParam()
{
    if (m_param == nullptr)
        return;
    std::unique_ptr<PendingParam> param = std::move(m_param);
    // The record is taken before the preference check, so a disabled setting still clears it.
    if (GetGlobalPrefs().useParamTags == 0)
        return;
    std::string name = ToUtf8(param->name);
    // The name matches without case anywhere in it, so names like "movieURL" or "linkHref"
    // qualify.
    if (!Contains(name, "link") && !Contains(name, "url") && !Contains(name, "href"))
        return;
    std::string value = LinkText(param->value);
    LogPrintf(LOG_WINDOWS, "AddParam: adding name=%s value=%s\n", name.c_str(), value.c_str());
    // Only the text before the first '|' is kept: "a.html|top" gives "a.html". A value with no '|'
    // stays whole.
    value = value.substr(0, value.find('|'));
    AddTypedLink(LinkNormal, value, false);
}

void CHtmlCompiler::AddURL()
{
    if (m_anchor.link == nullptr)
        return;
    // The anchor is emptied before the checks, so a link that MayAddLinks refuses is dropped, not
    // kept for later.
    std::unique_ptr<CLink> link = std::move(m_anchor.link);
    std::string rel = std::move(m_anchor.rel);
    m_anchor.rel.clear();
    LogPrintf(LOG_WINDOWS, "AddURL: adding link %s\n", link->GetWrittenUrl().c_str());
    if (Contains(rel, "nomap")) {
        // rel=nomap sets kLinkNoMap on the link, but the link is still added.
        link->SetFlag(kLinkNoMap, true);
        LogPrintf(LOG_WINDOWS, "AddMeta: ignoring link %s due to rel=nomap tag\n", link->GetWrittenUrl().c_str());
    }
    if (MayAddLinks())
        m_page.AddLink(std::move(link));
}

void CHtmlCompiler::AddURL(int32_t type, bool area)
{
    if (!MayAddLinks())
        return;
    AddTypedLink(type, LinkText(m_scanner.GetTokenValue()), area);
}

void CHtmlCompiler::AddTypedLink(int32_t type, std::string_view text, bool area)
{
    if (!MayAddLinks())
        return;
    // Links of type LinkEmbedded and LinkParsed are kept only when a web exists and its crawl
    // scope is ScopeCheck.
    if ((type == LinkEmbedded || type == LinkParsed) && (FindWeb() == nullptr || GetWeb().GetCrawlScope() != ScopeCheck))
        return;
    if (area && GetGlobalPrefs().useAreaTags == 0) {
        LogPrintf(LOG_WINDOWS, "AddURL: ignoring <AREA href=%.*s> due to prefs setting\n", static_cast<int>(text.size()),
                  text.data());
        return;
    }
    LogPrintf(LOG_WINDOWS, "AddURL: adding %.*s, type %d\n", static_cast<int>(text.size()), text.data(), type);
    std::unique_ptr<CLink> link = MakeLink(type, text);
    // A BASE href becomes the page's base link rather than an ordinary link, but it is still
    // counted.
    if (type == LinkBase)
        m_page.SetBaseLink(std::move(link));
    else
        m_page.AddLink(std::move(link));
    CountLink();
}

void CHtmlCompiler::CountLink()
{
    ++m_linksSeen;
    int64_t now = NowMs();
    // A big page finds thousands of links a second: one status text per interval is enough.
    if (now - m_startMs >= 1000 && now - m_lastStatusMs >= kLinkStatusIntervalMs) {
        m_lastStatusMs = now;
        ShowStatusFormat(kTextAnalyzingLink, m_linksSeen);
    }
}

void CHtmlCompiler::EndTitle()
{
    // The first TITLE wins, and later ones are ignored.
    if (!m_page.GetTitle().empty())
        return;
    m_page.SetTitle(ToUtf8(m_scanner.GetTokenValue()));
}

void CHtmlCompiler::SkipScript()
{
    // If the scanner has already returned the script end tag, there is nothing left to skip.
    if (m_scanner.GetLastToken() == T_endScript)
        return;
    // The skip is guarded like NextToken, so a failure here also waits for Parse to throw it.
    m_scanner.GuardedToken([this] {
        m_scanner.SkipScript();
        return 0;
    });
}

void CHtmlCompiler::ParseError(int code)
{
    // The check comes before TokenText, so its string is not built when logging is off.
    if (IsLogging(LOG_WINDOWS))
        ParseError(code, TokenText());
}

void CHtmlCompiler::ParseError(int code, std::string_view tokenText)
{
    if (!IsLogging(LOG_WINDOWS))
        return;
    std::string token(tokenText);
    // Every message takes the line, some the token text too; a spare argument is harmless.
    std::string format = std::string("%s ") + ParseErrorFormat(code) + "\n";
    // The arguments are the page address for the leading %s, then the line, then the token text
    // for formats that take one.
    LogPrintf(LOG_WINDOWS, format.c_str(), m_page.GetUrl().c_str(), m_scanner.GetLine(), token.c_str());
}

void CHtmlCompiler::SetDocType()
{
    m_page.SetDocType(ToUtf8(m_scanner.GetTokenValue()));
}

void CHtmlCompiler::SetPosition(int32_t line, int32_t column)
{
    // The override stays in force until it is set again; SetPosition(0, 0) goes back to the
    // scanner's positions.
    m_overrideLine = line;
    m_overrideColumn = column;
}

void CHtmlCompiler::SetXmlFlag()
{
    m_page.SetFlag(kPageXml, true);
}

void CHtmlCompiler::AddUnusedLink()
{
    // This runs after Parse: an anchor never closed and a META never ended are still recorded
    // here.
    if (m_anchor.link != nullptr) {
        LogPrintf(LOG_WINDOWS, "CHtmlCompiler::AddUnusedLink adding unused link %s\n",
                  m_anchor.link->GetWrittenUrl().c_str());
        AddURL();
    }
    AddMeta();
    LogPrintf(LOG_WINDOWS, "CHtmlCompiler::AddUnusedLink m_item %ld m_numTokens %ld\n", static_cast<long>(m_linksSeen),
              static_cast<long>(m_tokens));
}
