// Named issues and the site-wide part of the rules: AddPageIssue, CheckGlobalRules with the
// page-weight pass and the checks of error pages, the benchmark record, and the installer of the
// runner's seams.
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <new>

#include "checking/BenchmarkSet.h"
#include "checking/RuleQueries.h"
#include "checking/RuleRunner.h"
#include "checking/RuleSet.h"
#include "checking/Validator.h"
#include "crawl/BrowserControl.h"
#include "crawl/CrawlHooks.h"
#include "crawl/CrawlModePlan.h"
#include "crawl/ModelHooks.h"
#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/Utf8.h"
#include "platform/FileTime.h"

namespace {

// Longest error text a log line of the page-weight pass quotes.
constexpr size_t kLoggedErrorLength = 300;

const CRule* RuleOf(const CIssue& issue)
{
    return dynamic_cast<const CRule*>(issue.rule);
}

bool IsEnabled(const CRule& rule)
{
    return rule.GetIgnoreState() == kRuleEnabled && rule.GetFilterState() == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// Something other than a regular file holds the path: nothing is fetched into it or read from it.
bool HoldsOtherThanAFile(const std::string& path)
{
    struct stat facts {};
    return ::stat(path.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode);
}

void LogPageFailure(const char* where, const CPage& page, std::string_view text)
{
    std::string_view quoted = Utf8Truncate(text, kLoggedErrorLength);
    LogPrintf(LOG_ERRORS, "%s: %s left out: %.*s\n", where, page.GetUrl().c_str(), static_cast<int>(quoted.size()),
              quoted.data());
}

// Runs the work of a site-wide pass for one page: a failure of the page is logged (where names
// the pass) and leaves the page out; a resource shortage goes on up. False when it failed.
template <class Work> bool RunForPage(const char* where, const CPage& page, Work&& work)
{
    try {
        work();
        return true;
    } catch (CError* e) {
        if (CMemFullError::IsSafeError(e))
            throw;
        CErrorHolder held(e);
        LogPageFailure(where, page, held->FormatReportText());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        LogPageFailure(where, page, e.what());
    }
    return false;
}

} // namespace

void CValidator::AddPageIssue(std::string_view ruleId, CPage* page, int32_t line, int32_t column)
{
    CRule* rule = GetRuleSet().FindRule(ruleId);
    if (rule == nullptr || page == nullptr || !IsEnabled(*rule))
        return;
    for (CIssue& issue : page->GetIssues()) {
        const CRule* held = RuleOf(issue);
        if (held != nullptr && held->ruleId == ruleId) {
            // A page fetched again without a new check (not parsed) may raise it once more.
            if (std::find(issue.positions.begin(), issue.positions.end(), IssuePosition{line, column}) !=
                issue.positions.end())
                return;
            ++rule->pageCount;
            issue.positions.push_back({line, column});
            return;
        }
    }
    ++rule->pageCount;
    CIssue issue;
    issue.rule = rule;
    CValidator plain;
    plain.BuildPlainModel(*page);
    FormatIssueDetail(issue, 1, plain);
    issue.positions.push_back({line, column});
    page->GetIssues().push_back(std::move(issue));
}

void CValidator::CheckGlobalRules(CPage& startPage, int mode)
{
    LogPrintf(LOG_TRACE, "CValidator::CheckGlobalRules IN\n");
    m_page = &startPage;
    if (mode == CrawlCheckPage) {
        AddPageIssue("ErrCheckPage", &startPage, 1, 1);
    } else if (mode != CrawlCheckPageAndLinks) {
        if (startPage.IsStatusOk())
            AddUnsatisfiedItems(startPage);
        if (mode == CrawlCheckSite && startPage.GetOwnLink().GetProtocol() != ProtocolFile) {
            // The check holds each target as a page linked from the start page, once.
            for (const auto& [id, rule] : GetRuleSet().GetRules())
                if (rule->want == WantTargetPage)
                    EnterTargetLink(*rule);
        }
    }
    // Checks of error pages may add links and pages: the pass goes over the pages there are now.
    std::vector<CPage*> pages;
    GetWeb().ForEachPage([&pages](CPage& page) { pages.push_back(&page); });
    for (CPage* page : pages)
        CheckPageWeight(*page);
    RecordBenchmark(mode != CrawlCheckPage && mode != CrawlCheckPageAndLinks);
    LogPrintf(LOG_TRACE, "CValidator::CheckGlobalRules OUT\n");
}

void CValidator::FindLostItemsOnKeptPages()
{
    struct OpenItem {
        CRule* rule;
        size_t item;
    };
    std::vector<OpenItem> open;
    for (const auto& [id, held] : GetRuleSet().GetRules()) {
        CRule& rule = *held;
        if (rule.want != WantAnyPages || !IsEnabled(rule))
            continue;
        for (size_t item = 1; item <= rule.GetRangeResults().size(); ++item) {
            // A carried page the update found broken satisfies nothing now.
            if (CPage* page = rule.GetRangeResult(item); page != nullptr && rule.IsRangeItemCarried(item) &&
                                                        (!page->IsStatusOk() || page->GetStatus() == HttpNotVisited))
                rule.ReleaseCarriedPage(page);
            if (rule.IsRangeItemLost(item))
                open.push_back({&rule, item});
        }
    }
    CSite* main = GetWeb().GetMainSite();
    CBrowserControl* browser = GetBrowser();
    if (open.empty() || main == nullptr || browser == nullptr)
        return;
    LogPrintf(LOG_DETAIL, "CValidator::FindLostItemsOnKeptPages: %zu item(s)\n", open.size());
    for (const auto& held : main->GetPages()) {
        CPage& page = *held;
        if (open.empty() || IsStoppingOrExiting(GetRunState()))
            break;
        if (!page.IsStatusOk() || page.GetStatus() == HttpNotVisited || page.GetStatus() == HttpUserCreated ||
            !HasCheckerFor(page.GetMimeType().view()) || page.GetOwnLink().GetRelation() == RelationOutside ||
            page.GetOwnLink().HasFlag(kLinkNoMap))
            continue;
        const std::string file = browser->GetPageFileName(page);
        bool fetched = false;
        if (HoldsOtherThanAFile(file))
            continue;
        if (!IsRegularFile(file)) {
            // The fetch leaves the page's record as the check left it.
            CPageHeaders kept = page.GetHeaders();
            CPageHeaders answer;
            browser->DownloadPage(answer, page, DownloadCheckableOnly);
            page.SetHeaders(kept);
            fetched = true;
            if (!::IsStatusOk(answer.status) || !IsRegularFile(file))
                continue;
        }
        CValidator root;
        root.SetModelOnly(true);
        if (!RunForPage("CValidator::FindLostItemsOnKeptPages", page, [&] { root.ParsePage(page); }))
            continue;
        const MetaTexts texts = root.ReadMetaTexts();
        const bool full = IsFullCheck(page);
        std::erase_if(open, [&](const OpenItem& entry) {
            const CRule& rule = *entry.rule;
            if ((!full && !rule.ignoreLimits) || texts.site.find(rule.ruleId) != std::string::npos ||
                texts.page.find(rule.ruleId) != std::string::npos)
                return false;
            std::string predicate = rule.FormatPredicate(static_cast<int>(entry.item));
            std::optional<std::vector<XmlNode>> nodes =
                GetRuleQuery(predicate).Select(root.m_dom.Document(), nullptr, rule.ruleId);
            if (!nodes || nodes->empty())
                return false;
            entry.rule->SetRangeResult(entry.item, &page);
            return true;
        });
        if (fetched && page.GetIssues().empty())
            page.DeleteDownloadedFile();
    }
}

void CValidator::AddUnsatisfiedItems(CPage& startPage)
{
    FindLostItemsOnKeptPages();
    BuildPlainModel(startPage);
    std::vector<CIssue>& issues = startPage.GetIssues();
    for (const auto& [id, held] : GetRuleSet().GetRules()) {
        CRule& rule = *held;
        if (rule.want != WantAnyPages || !IsEnabled(rule))
            continue;
        // What an earlier pass over this check left (an update keeps the start page's issues)
        // is replaced, not repeated.
        std::erase_if(issues, [&rule](const CIssue& issue) {
            const CRule* other = RuleOf(issue);
            if (issue.concernedLink != nullptr || other == nullptr || other->ruleId != rule.ruleId)
                return false;
            rule.pageCount -= rule.pageCount > 0 ? 1 : 0;
            return true;
        });
        size_t items = std::min<size_t>(rule.GetRangeSize(), INT32_MAX);
        for (size_t item = 1; item <= items; ++item) {
            if (rule.GetRangeResult(item) != nullptr)
                continue;
            CIssue issue;
            issue.rule = &rule;
            issue.positions.push_back({1, 1});
            ++rule.pageCount;
            FormatIssueDetail(issue, static_cast<int>(item), *this);
            issues.push_back(std::move(issue));
        }
    }
}

void CValidator::CheckPageWeight(CPage& page)
{
    RunForPage("CValidator::CheckPageWeight", page, [&page] {
        if (page.IsStatusOk()) {
            int64_t limit = GetGlobalPrefs().maxPageWeight.Get();
            if (limit >= 1 && GetKindFromMimeType(page.GetMimeType().view()) == "html" && GetPageWeight(page) > limit)
                AddPageIssue("ErrPageWeight", &page, 1, 1);
        } else {
            // Error pages get their page rules once, now: rules about broken links reach the
            // referring pages this way.
            CValidator root;
            root.CheckPage(page);
        }
    });
}

void RecordBenchmark(bool fullCheck)
{
    CWeb& web = GetWeb();
    CBenchmark record;
    record.timestamp = GetSystemFileTime();
    record.fullCheck = fullCheck;
    // The classes of the template, each with its place in a page's row of worst priorities.
    std::vector<std::string_view> classes;
    std::map<std::string_view, size_t> classIndex;
    for (const auto& [className, start] : GetRuleSet().GetClassTemplate()) {
        classIndex.emplace(className, classes.size());
        classes.push_back(className);
    }
    std::vector<int> worstByClass;
    web.ForEachPage([&](CPage& page) {
        int worst = kRulePriorityNone;
        worstByClass.assign(classes.size(), kRulePriorityNone);
        for (const CIssue& issue : page.GetIssues()) {
            const CRule* rule = RuleOf(issue);
            if (rule == nullptr)
                continue;
            int priority = rule->GetPriority();
            worst = std::min(worst, priority);
            if (auto found = classIndex.find(rule->className); found != classIndex.end())
                worstByClass[found->second] = std::min(worstByClass[found->second], priority);
        }
        if (worst >= 1 && worst <= 5)
            ++record.priorityPages[static_cast<size_t>(worst - 1)];
        for (size_t i = 0; i < classes.size(); ++i)
            if (worstByClass[i] >= 1 && worstByClass[i] <= 5)
                ++record.classPages[static_cast<size_t>(worstByClass[i] - 1)][std::string(classes[i])];
        ++record.pages;
        // Fragments of embedded resources are kept for one check.
        page.ExpireCache(0, record.timestamp);
    });
    CPrefs* settings = web.GetCheckSettings();
    CBenchmarkSet* history = settings != nullptr ? GetBenchmarkSet(*settings) : nullptr;
    if (history == nullptr) {
        LogPrintf(LOG_ERRORS, "RecordBenchmark: the check keeps no benchmark history\n");
        return;
    }
    history->AddBenchmark(record);
}

void InstallRuleRunnerHooks()
{
    CheckingHooks checking = GetCheckingHooks();
    checking.addPageIssue = [](std::string_view ruleId, CPage& page, int32_t line, int32_t column) {
        CValidator::AddPageIssue(ruleId, &page, line, column);
    };
    SetCheckingHooks(std::move(checking));
    RulesHooks rules = GetRulesHooks();
    rules.checkGlobalRules = [](CPage& startPage, int mode) {
        CValidator root;
        root.CheckGlobalRules(startPage, mode);
    };
    SetRulesHooks(std::move(rules));
    GetRuleSet().SetReloadCallback(PrepareRuleQueries);
}
