// Issues in the page check: what checkers raise while parsing, what a new check of a page
// removes, how the pending issues reach the page, and their mirror in the page model.
#include <algorithm>
#include <climits>
#include <set>

#include "checking/Rule.h"
#include "checking/Validator.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Web.h"

namespace {

// Issues keep their rule as the site model's base class; every rule of the program is a CRule.
const CRule* RuleOf(const CIssue& issue)
{
    return dynamic_cast<const CRule*>(issue.rule);
}

// The crawl raises these on a page while its links are read, just before its check.
bool IsRaisedByTheCrawl(const CRule& rule)
{
    return rule.ruleId == "ErrCrawlBlockedByPrefs" || rule.ruleId == "ErrCrawlBlockedByRobotsTxt";
}

// A removed issue no longer counts for its rule (anyPages rules count satisfied items instead).
void Uncount(const CIssue& issue)
{
    auto* rule = dynamic_cast<CRule*>(issue.rule);
    if (rule != nullptr && rule->want != WantAnyPages && rule->pageCount > 0)
        --rule->pageCount;
}

} // namespace

void CValidator::AddIssue(const CIssue& issue, int32_t line, int32_t column, IssueEffect effect)
{
    if (GetRoot().m_aheadMode) {
        // Its caller judged the rule on the worker, before the pages checked in between read their
        // tags: only the page's check may.
        GetRoot().m_aheadSpoilt = true;
        return;
    }
    AddIssueAt(issue, PageLine(line), column, effect);
}

void CValidator::RaiseRuleIssue(const RuleFinder& find, CIssue issue, int32_t line, int32_t column,
                                IssueEffect effect)
{
    CValidator& root = GetRoot();
    if (root.m_aheadMode) {
        AheadRecord record;
        record.find = find;
        record.issue = std::move(issue);
        record.effect = effect;
        record.pageLine = PageLine(line);
        record.column = column;
        root.m_aheadRecords.push_back(std::move(record));
        return;
    }
    RaiseFound(find(*this), std::move(issue), PageLine(line), column, effect);
}

void CValidator::RaiseFound(CRule* rule, CIssue issue, int32_t pageLine, int32_t column, IssueEffect effect)
{
    if (rule == nullptr || rule->GetIgnoreState() != kRuleEnabled || rule->GetFilterState() != 0)
        return;
    issue.rule = rule;
    AddIssueAt(issue, pageLine, column, effect);
}

void CValidator::ClearPendingIssues()
{
    CValidator& root = GetRoot();
    if (root.m_aheadMode) {
        AheadRecord record;
        record.kind = AheadRecord::ClearIssues;
        root.m_aheadRecords.push_back(std::move(record));
    }
    root.m_pendingIssues.clear();
}

void CValidator::AddIssueAt(const CIssue& issue, int32_t pageLine, int32_t column, IssueEffect effect)
{
    CValidator& root = GetRoot();
    const CRule* rule = RuleOf(issue);
    bool fault = effect == IssueEffect::Fault && (rule == nullptr || rule->GetPriority() != kRulePriorityNone);
    if (fault && root.m_page != nullptr && !root.m_modelOnly)
        root.m_page->SetStatus(HttpMarkupErrors);
    auto [held, added] = root.m_pendingIssues.try_emplace(rule != nullptr ? rule->ruleId : std::string(), issue);
    held->second.positions.push_back({pageLine, column});
}

void CValidator::RemovePreviousIssues(CPage& page)
{
    // On the page: what its own previous check made. Issues other pages' checks placed on it (they
    // name their page's link), the blocked-link issues of the crawl and the issues of enabled
    // anyPages rules stay.
    std::erase_if(page.GetIssues(), [](const CIssue& issue) {
        if (issue.concernedLink != nullptr)
            return false;
        if (const CRule* rule = RuleOf(issue)) {
            bool keptAnyPages = rule->want == WantAnyPages && rule->GetIgnoreState() == kRuleEnabled &&
                                rule->GetFilterState() == 0;
            if (keptAnyPages || IsRaisedByTheCrawl(*rule))
                return false;
        }
        Uncount(issue);
        return true;
    });
    // On the pages it refers back to: what its previous check placed there.
    const CLink* own = &page.GetOwnLink();
    std::set<CPage*> referrers;
    for (const CLink* link : page.GetIncomingLinks())
        if (link->GetOwnerPage() != nullptr)
            referrers.insert(link->GetOwnerPage());
    if (own->GetOwnerPage() != nullptr)
        referrers.insert(own->GetOwnerPage());
    for (CPage* referrer : referrers) {
        std::erase_if(referrer->GetIssues(), [own](const CIssue& issue) {
            if (issue.concernedLink != own)
                return false;
            Uncount(issue);
            return true;
        });
    }
}

void CValidator::MovePendingIssues()
{
    // The map's order is the rule-id order. A meta tag of the page read after the checkers ran
    // may have switched a rule off for it: its issue goes.
    for (auto& [id, issue] : m_pendingIssues) {
        if (auto* rule = dynamic_cast<CRule*>(issue.rule)) {
            if (rule->GetIgnoreState() != kRuleEnabled)
                continue;
            ++rule->pageCount;
        }
        m_page->GetIssues().push_back(std::move(issue));
    }
    m_pendingIssues.clear();
}

void CValidator::AddIssuesElement()
{
    CValidator& root = GetRoot();
    XmlNode document = root.m_dom.DocumentElement();
    if (root.m_page == nullptr || !document)
        return;
    root.m_current = document;
    OpenOwnElement("issues", 0, 0);
    for (const CIssue& issue : root.m_page->GetIssues()) {
        IssuePosition first = issue.positions.empty() ? IssuePosition{} : issue.positions.front();
        OpenOwnElement("issue", first.line, first.column);
        if (const CRule* rule = RuleOf(issue)) {
            XmlNode element = OpenOwnElement("rule", 0, 0);
            SetAttr(element, "class", rule->className);
            SetAttr(element, "priority", static_cast<int32_t>(rule->GetPriority()));
            SetAttr(element, "certainty", static_cast<int32_t>(rule->certainty));
            SetAttr(element, "ruleid", rule->ruleId);
            SetAttr(element, "state", rule->GetIgnoreState());
            for (const auto& reference : rule->categoryRefs) {
                XmlNode category = OpenOwnElement("categoryref", 0, 0);
                SetAttr(category, "refurl", reference->reference);
                SetAttr(category, "refname", reference->categoryName);
                SetAttr(category, "refsect", reference->bookmark);
                AppendText(reference->categoryId);
                CloseElement();
            }
            CloseElement();
        }
        CloseElement();
    }
    CloseElement();
}

int32_t CountPrioritisedIssues(const CPage& page)
{
    int32_t count = 0;
    for (const CIssue& issue : page.GetIssues()) {
        const CRule* rule = RuleOf(issue);
        if (rule != nullptr && rule->GetPriority() != kRulePriorityNone && count < INT32_MAX)
            ++count;
    }
    return count;
}
