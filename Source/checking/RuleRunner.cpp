// The page rules: CheckRules with its two phases, the evaluation of one rule, the issues of a
// hit, and the parse-link rules. See RuleRunner.h for what rule files may rely on.
#include "checking/RuleRunner.h"

#include <algorithm>
#include <climits>

#include "checking/RuleQueries.h"
#include "checking/RuleSet.h"
#include "checking/Validator.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/XmlXPath.h"

namespace {

// The content of the first meta element named (in any ASCII case) for the site or the page.
constexpr std::string_view kSiteMetaXPath =
    "//meta[ translate( @name, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', "
    "'abcdefghijklmnopqrstuvwxyz')='quorvale-ignorerule-site' ]/@content";
constexpr std::string_view kPageMetaXPath =
    "//meta[ translate( @name, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', "
    "'abcdefghijklmnopqrstuvwxyz')='quorvale-ignorerule-page' ]/@content";

std::string_view TrimXmlSpace(std::string_view text)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

int32_t ToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Whether the runner's selections use the page's name index.
bool UsesIndex()
{
    const RuleRunnerOptions& options = GetRuleRunnerOptions();
    return options.nameCheck || options.answerFromIndex;
}

XmlNode LastChildOf(XmlNode parent)
{
    XmlNode last;
    for (XmlNode child = parent ? FirstChild(parent) : XmlNode(); child; child = NextSibling(child))
        last = child;
    return last;
}

bool IsWholeSiteStartPage(const CPage& page)
{
    const CWeb& web = GetWeb();
    const CSite* main = web.GetMainSite();
    return main != nullptr && main->GetFirstPage() == &page && web.GetTraverseKind() == TraverseFull &&
           page.GetOwnLink().GetProtocol() != ProtocolFile;
}

// The page flags that meta tags set hold only for their page's rule run.
class PageMetaFlagsEnd {
public:
    PageMetaFlagsEnd() = default;
    PageMetaFlagsEnd(const PageMetaFlagsEnd&) = delete;
    PageMetaFlagsEnd& operator=(const PageMetaFlagsEnd&) = delete;
    ~PageMetaFlagsEnd()
    {
        for (const auto& [id, rule] : GetRuleSet().GetRules())
            rule->SetPageMetaIgnore(false);
    }
};

} // namespace

void CValidator::CheckRules(RuleMode mode)
{
    if (m_page == nullptr)
        return;
    LogPrintf(LOG_TRACE, "CValidator::CheckRules IN %s\n", m_page->GetUrl().c_str());
    {
        CWebTimerScope timer(GetWeb().GetTimer(TimerCheckRules));
        PageMetaFlagsEnd flagsEnd;
        // The first phase reads the meta tags; the issues element added before the second holds
        // none, so it reads the same.
        struct MetaTextsEnd {
            CValidator& root;
            ~MetaTextsEnd() { root.m_metaTexts.reset(); }
        } metaTextsEnd{*this};
        m_metaTexts.reset();
        // What the page satisfied in the check an update goes on from, it satisfies again now or
        // no longer.
        for (const auto& [id, rule] : GetRuleSet().GetRules())
            if (rule->want == WantAnyPages)
                rule->ReleaseCarriedPage(m_page);
        // The parse-link rules may mirror resources into the model: each one that does drops the
        // index, which is made again when next needed; it grows by the issues element that
        // follows everything in it.
        for (const ParseLinkRecord& record : GetRuleSet().GetParseLinks())
            RunParseLinkRule(record);
        RunRules(0, mode);
        MovePendingIssues();
        XmlNode lastBefore = LastChildOf(m_dom.DocumentElement());
        AddIssuesElement();
        if (m_modelNames != nullptr)
            for (XmlNode added = lastBefore ? NextSibling(lastBefore) : FirstChild(m_dom.DocumentElement()); added;
                 added = NextSibling(added))
                m_modelNames->Extend(added);
        RunRules(2, mode);
    }
    LogPrintf(LOG_TRACE, "CValidator::CheckRules OUT %s\n", m_page->GetUrl().c_str());
}

void CValidator::RunRules(int phase, RuleMode mode)
{
    if (m_page == nullptr || m_parseState == ParseFlashMovie)
        return;
    if (!m_metaTexts)
        m_metaTexts = ReadMetaTexts();
    const std::string& siteText = m_metaTexts->site;
    const std::string& pageText = m_metaTexts->page;
    const bool targetHook = phase == 0 && IsWholeSiteStartPage(*m_page);

    RulePositions positions;
    for (const auto& [id, held] : GetRuleSet().GetRules()) {
        CRule& rule = *held;
        if (mode != RuleMode::Full && !rule.ignoreLimits)
            continue;
        // Substring tests, as the tags have always been read: "Rule" in the text names "RuleA".
        if (!id.empty() && siteText.find(id) != std::string::npos)
            rule.SetSiteMetaIgnore();
        rule.SetPageMetaIgnore(!id.empty() && pageText.find(id) != std::string::npos);
        if (targetHook && rule.want == WantTargetPage)
            EnterTargetLink(rule);
        size_t items = std::min<size_t>(rule.GetRangeSize(), INT_MAX);
        for (size_t item = 1; item <= items; ++item) {
            if (EvaluateRule(rule, positions, static_cast<int>(item), phase))
                rule.pageCount += PlaceIssue(rule, static_cast<int>(item), positions);
            positions.clear();
        }
    }
}

CValidator::MetaTexts CValidator::ReadMetaTexts()
{
    const CModelNames* names = UsesIndex() ? &ModelNames() : nullptr;
    auto read = [&](std::string_view xpath) {
        std::optional<std::vector<XmlNode>> nodes = GetRuleQuery(xpath).Select(m_dom.Document(), names, "meta tags");
        // As GetNodeText reads it; the model keeps white space.
        if (!nodes || nodes->empty())
            return std::string();
        std::string text = TextContent(nodes->front());
        return m_dom.GetPreserveWhiteSpace() ? text : std::string(TrimXmlSpace(text));
    };
    return {read(kSiteMetaXPath), read(kPageMetaXPath)};
}

bool CValidator::EvaluateRule(CRule& rule, RulePositions& positions, int item, int phase)
{
    if (m_page == nullptr || rule.kind != phase)
        return false;
    CPage& page = *m_page;
    if (!page.IsStatusOk() && rule.want != WantPage && rule.want != WantTargetPage)
        return false;
    if (rule.GetIgnoreState() != kRuleEnabled || rule.GetFilterState() != 0)
        return false;

    CWebTimerScope timer(rule.timer);
    RuleRunStats& stats = GetRuleRunStats();
    ++stats.evaluations;
    const RuleRunnerOptions& options = GetRuleRunnerOptions();
    // The target page is the page whose own address, as written or resolved, is the rule's.
    const bool onTarget = rule.want != WantTargetPage || page.GetOwnLink().GetWrittenUrl().view() == rule.targetUrl ||
                          page.GetUrl().view() == TargetAddress(rule);
    const bool recorded = rule.want == WantAnyPages && rule.GetRangeResult(static_cast<size_t>(item)) != nullptr;
    if (options.skipDecided && (!onTarget || recorded || rule.want > WantTargetPage)) {
        ++stats.skips;
        return false;
    }

    std::string formatted;
    std::string_view predicate = rule.predicate;
    if (predicate.find('%') != std::string_view::npos) {
        formatted = rule.FormatPredicate(item);
        predicate = formatted;
    }
    std::optional<std::vector<XmlNode>> nodes =
        GetRuleQuery(predicate).Select(m_dom.Document(), UsesIndex() ? &ModelNames() : nullptr, rule.ruleId);
    if (!nodes)
        return false;

    bool hit = false;
    switch (rule.want) {
    case WantPage:
        hit = !nodes->empty();
        break;
    case WantAllPages:
        hit = nodes->empty();
        break;
    case WantAnyPages:
        if (!nodes->empty() && !recorded)
            rule.SetRangeResult(static_cast<size_t>(item), &page);
        break;
    case WantTargetPage:
        hit = onTarget && nodes->empty();
        break;
    default:
        break;
    }
    if (!hit)
        return false;
    if (nodes->empty()) {
        positions[{page.GetPageId(), &page}].push_back({1, 1});
        return true;
    }
    for (XmlNode node : *nodes) {
        if (Type(node) != XmlNodeType::Element)
            continue;
        CPage* owner = &page;
        if (rule.owner == OwnerReferrer) {
            std::optional<std::string> id = GetAttr(node, "referrer-pageid");
            owner = id ? FindReferrer(ParseXmlInt64(*id)) : nullptr;
            if (owner == nullptr)
                owner = page.GetOwnLink().GetOwnerPage();
            if (owner == nullptr)
                continue;
        }
        std::vector<IssuePosition>& list = positions[{owner->GetPageId(), owner}];
        std::optional<std::string> line = GetAttr(node, "wsx-line");
        std::optional<std::string> column = GetAttr(node, "wsx-col");
        if (line && column)
            list.push_back({ToInt32(ParseXmlInt64(*line)), ToInt32(ParseXmlInt64(*column))});
    }
    return true;
}

uint32_t CValidator::PlaceIssue(CRule& rule, int item, const RulePositions& positions)
{
    if (positions.empty())
        return 0;
    CIssue issue;
    issue.rule = &rule;
    FormatIssueDetail(issue, item, *this);
    uint32_t copies = 0;
    for (const auto& [key, list] : positions) {
        CPage* owner = key.second;
        CIssue copy = issue;
        copy.positions = list;
        // Issues placed on another page name the page whose check placed them. A rule's issue
        // leaves the page's status alone: 1002 says its markup or style sheets have faults.
        copy.concernedLink = owner == m_page ? nullptr : &m_page->GetOwnLink();
        owner->GetIssues().push_back(std::move(copy));
        ++copies;
    }
    return copies;
}

std::string CValidator::TargetAddress(const CRule& rule)
{
    const CSite* main = GetWeb().GetMainSite();
    CPage* start = main != nullptr ? main->GetFirstPage() : nullptr;
    if (start == nullptr)
        return rule.targetUrl;
    CLink resolved(LinkTargetPage, rule.targetUrl, start);
    return std::string(resolved.GetAbsoluteUrl().view());
}

void CValidator::EnterTargetLink(const CRule& rule)
{
    if (GetWeb().FindLinkOfUrl(TargetAddress(rule)) == nullptr)
        AddLink(rule.targetUrl, LinkTargetPage, 1, 1, false, "");
}

CPage* CValidator::FindReferrer(int64_t pageId) const
{
    if (pageId < INT32_MIN || pageId > INT32_MAX)
        return nullptr;
    auto id = static_cast<int32_t>(pageId);
    // The pages linking here are the usual answer; the search over the check is linear.
    for (const CLink* link : m_page->GetIncomingLinks())
        if (CPage* owner = link->GetOwnerPage(); owner != nullptr && owner->GetPageId() == id)
            return owner;
    if (CPage* owner = m_page->GetOwnLink().GetOwnerPage(); owner != nullptr && owner->GetPageId() == id)
        return owner;
    return GetWeb().FindPageById(id);
}

void CValidator::RunParseLinkRule(const ParseLinkRecord& record)
{
    if (m_page == nullptr)
        return;
    std::optional<std::vector<XmlNode>> nodes =
        GetRuleQuery(record.nodePath).Select(m_dom.Document(), &ModelNames(), "a parse-link rule");
    if (!nodes)
        return;
    CRuleQuery& value = GetRuleQuery(record.valueExpr);
    for (XmlNode node : *nodes) {
        if (Type(node) != XmlNodeType::Element)
            continue;
        std::optional<std::string> line = GetAttr(node, "wsx-line");
        std::optional<std::string> column = GetAttr(node, "wsx-col");
        // Nodes of a resource mirrored in place carry its lines, and its addresses are relative
        // to it: the resource's own page is checked on its own.
        if (!line || !column || IsInsideInlineResource(node))
            continue;
        std::string url = value.EvalString(node, "a parse-link rule");
        struct CurrentNodeBack {
            CValidator& root;
            XmlNode previous;
            ~CurrentNodeBack() { root.m_current = previous; }
        } back{*this, m_current};
        m_current = node;
        AddLink(url, record.linkType, ToInt32(ParseXmlInt64(*line)), ToInt32(ParseXmlInt64(*column)),
                record.parseInline, record.expectedMimeType);
    }
}

bool CValidator::IsInsideInlineResource(XmlNode node) const
{
    if (m_inlineElements.empty())
        return false;
    for (; node; node = Parent(node))
        if (m_inlineElements.count(node.get()) != 0)
            return true;
    return false;
}

const CModelNames& CValidator::ModelNames()
{
    if (m_modelNames == nullptr && m_mirrorNames != nullptr) {
        m_modelNames = std::move(m_mirrorNames);
        m_modelNames->FinishMirror();
    } else if (m_modelNames == nullptr) {
        m_modelNames = std::make_unique<CModelNames>();
        m_modelNames->Collect(m_dom.Document());
    }
    return *m_modelNames;
}
