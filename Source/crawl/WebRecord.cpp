// The 'CWeb' record, and adopting a web read from a document.
//
// A document is read into a fresh web object; only once the whole document was read does the
// process web take its content over, so a damaged document leaves the current check, the rule
// set and the index as they were.
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "crawl/CrawlHooks.h"
#include "crawl/Issue.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "crawl/browser/HeldThumbnails.h"
#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/Prefs.h"

namespace {

constexpr uint32_t kRuleSetTag = MakeTag("RSet");

// The benchmark set a settings object carries; null while no benchmark factory is installed.
CPersistentObj* BenchmarkSetOf(CPrefs* prefs)
{
    return prefs != nullptr ? dynamic_cast<CPersistentObj*>(&prefs->GetExtension()) : nullptr;
}

bool IsKnownScope(int32_t scope)
{
    return scope == ScopeRefused || scope == ScopeSetUp || scope == ScopeMap || scope == ScopeCheck;
}

} // namespace

uint32_t CWeb::CountObjects() const
{
    uint32_t count = CountVectorObjects(m_sites);
    count += m_treeRoot != nullptr ? m_treeRoot->CountObjects() + 1 : 1;
    count += CountVectorObjects(m_blockedPatterns);
    if (const CPersistentObj* benchmarks = BenchmarkSetOf(m_checkSettings.get()))
        count += benchmarks->CountObjects();
    count += 2 * CountGlobalRules();
    return count + 1;
}

void CWeb::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CWeb::Write\n");
    os.WriteObjectVector(m_sites);
    os.WriteInt32(m_depthLimit);
    os.WriteInt16(static_cast<int16_t>(m_crawlScope));
    os.WriteObject(m_mainSite);
    os.WriteObject(m_treeRoot.get());
    os.WriteObjectVector(m_blockedPatterns);
    os.WriteObject(GetGlobalRuleSet());
    os.WriteObject(BenchmarkSetOf(m_checkSettings.get()));
}

void CWeb::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CWeb::Read\n");
    uint16_t version = is.StoredVersion(this);
    Clear();
    is.ReadObjectVector(m_sites);
    std::erase(m_sites, nullptr);
    m_depthLimit = is.ReadInt32();
    m_crawlScope = is.ReadInt16();
    m_mainSite = is.ReadObject<CSite>();
    m_treeRoot = is.TakeObject<CWebTreeNode>();
    if (version > 1) {
        is.ReadObjectVector(m_blockedPatterns);
        std::erase(m_blockedPatterns, nullptr);
    }
    if (version > 2)
        m_readRuleSet = is.TakeObject<CPersistentObj>();
    CPage* first = m_mainSite != nullptr ? m_mainSite->GetFirstPage() : nullptr;
    m_checkSettings = std::make_unique<CPrefs>(first != nullptr ? first->GetUrl().view() : std::string_view());
    if (version > 3) {
        if (CPersistentObj* benchmarks = BenchmarkSetOf(m_checkSettings.get()))
            is.ReadObjectIntoIfAny(*benchmarks);
        else
            is.ReadObject(); // nothing here keeps a history: the reader frees it
    }
}

bool CWeb::IsValid() const
{
    if (!IsKnownScope(m_crawlScope) || m_depthLimit < 0)
        return false;
    // The main site is the first of the sites, and only an empty web has none.
    if (m_sites.empty() ? m_mainSite != nullptr : m_mainSite != m_sites.front().get())
        return false;
    if (m_readRuleSet != nullptr && m_readRuleSet->GetClassTag() != kRuleSetTag)
        return false;
    return HoldsEveryReference();
}

bool CWeb::HoldsEveryReference() const
{
    // Objects of a document that nobody holds are freed once the web is adopted: a page, site or
    // link the check only refers to would be left dangling.
    size_t pageCount = 0;
    size_t linkCount = m_blockedPatterns.size();
    for (const auto& site : m_sites) {
        pageCount += site->m_pages.size();
        linkCount += 4 + site->m_exclusions.size();
        for (const auto& page : site->m_pages)
            linkCount += 2 + page->GetOutgoingLinks().size();
    }
    std::unordered_set<const CSite*> sites(m_sites.size());
    std::unordered_set<const CPage*> pages(pageCount);
    std::unordered_set<const CLink*> links(linkCount);
    auto hold = [&links](const CLink* link) {
        if (link != nullptr)
            links.insert(link);
    };
    for (const auto& site : m_sites) {
        sites.insert(site.get());
        hold(site->m_startLink.get());
        hold(site->m_storedStartLink.get());
        hold(site->m_rootLink.get());
        for (const auto& exclusion : site->m_exclusions)
            hold(exclusion.get());
        for (const auto& page : site->m_pages) {
            pages.insert(page.get());
            hold(&page->GetOwnLink());
            hold(&page->GetBaseLink());
            for (const auto& link : page->GetOutgoingLinks())
                hold(link.get());
        }
    }
    for (const auto& pattern : m_blockedPatterns)
        hold(pattern.get());
    // Links without an owner page that lead to a page are start links, which the web keeps.
    for (const auto& site : m_sites)
        for (const auto& page : site->m_pages)
            for (const CLink* link : page->GetIncomingLinks())
                if (link->GetOwnerPage() == nullptr && link->GetTargetPage() == page.get())
                    links.insert(link);

    auto isPage = [&pages](const CPage* page) { return page == nullptr || pages.count(page) != 0; };
    auto isLink = [&links](const CLink* link) { return link == nullptr || links.count(link) != 0; };
    for (const CLink* link : links)
        if (!isPage(link->GetOwnerPage()) || !isPage(link->GetTargetPage()))
            return false;
    for (const CPage* page : pages) {
        if (sites.count(page->GetSite()) == 0)
            return false;
        for (const CLink* link : page->GetIncomingLinks())
            if (!isLink(link))
                return false;
        for (const CIssue& issue : page->GetIssues())
            if (!isLink(issue.concernedLink))
                return false;
    }
    return true;
}

void CWeb::AdoptReadWeb(CWeb& read, std::vector<std::unique_ptr<CPersistentObj>>& untaken)
{
    LogPrintf(LOG_TRACE, "CWeb::AdoptReadWeb\n");
    Clear();
    m_sites = std::move(read.m_sites);
    m_mainSite = std::exchange(read.m_mainSite, nullptr);
    m_depthLimit = read.m_depthLimit;
    m_crawlScope = read.m_crawlScope;
    m_treeRoot = std::move(read.m_treeRoot);
    m_blockedPatterns = std::move(read.m_blockedPatterns);
    m_checkSettings = std::move(read.m_checkSettings);
    std::unique_ptr<CPersistentObj> ruleSet = std::move(read.m_readRuleSet);
    read.Clear();

    // The start links the document kept (links without an owner page that lead to a page,
    // normally only to the first page) belong to nobody else: the web keeps them, so that the
    // next update can drop them.
    std::unordered_set<const CPersistentObj*> unheld;
    for (const auto& object : untaken)
        unheld.insert(object.get());
    for (const auto& site : m_sites)
        for (const auto& page : site->m_pages)
            for (CLink* link : page->GetIncomingLinks())
                if (link->GetOwnerPage() == nullptr && unheld.erase(link) != 0)
                    m_startLinks.emplace_back(link);
    if (!m_startLinks.empty())
        std::erase_if(untaken, [&unheld](std::unique_ptr<CPersistentObj>& object) {
            if (unheld.count(object.get()) != 0)
                return false;
            (void)object.release(); // the web holds it now
            return true;
        });

    const RulesHooks& rules = GetRulesHooks();
    auto globalRule = [&rules](const CIssueRule& rule) -> CIssueRule* {
        return rules.globalRuleOf ? rules.globalRuleOf(rule) : nullptr;
    };
    if (ruleSet != nullptr && rules.mergeRuleSet) {
        rules.mergeRuleSet(*ruleSet);
        // The read set goes: every issue must point at a rule of the global set.
        RepointIssueRules(globalRule);
        ruleSet.reset();
    } else if (ruleSet == nullptr) {
        // No set was read: the rules issues name belong to nobody and go with the document.
        RepointIssueRules(globalRule);
    }
    // Without a rule base the issues keep the rules they were read with.
    m_readRuleSet = std::move(ruleSet);

    NumberPagesWithoutId();
    ::RecountHeldThumbnails();
    RebuildIndex();
    NotePagesRead();
}

void CWeb::RepointIssueRules(const std::function<CIssueRule*(const CIssueRule&)>& lookup)
{
    ForEachPage([&lookup](CPage& page) {
        for (CIssue& issue : page.GetIssues())
            if (issue.rule != nullptr)
                issue.rule = lookup(*issue.rule);
    });
}

void CWeb::NumberPagesWithoutId()
{
    int32_t highest = HighestPageId();
    ForEachPage([&highest](CPage& page) {
        if (page.GetPageId() == 0)
            page.SetPageId(++highest);
    });
    if (m_mainSite != nullptr)
        m_mainSite->m_pageIdCounter = std::max(m_mainSite->m_pageIdCounter, highest);
}
