// CWeb: the web's per-link half (admission of links, sites, blocked addresses), the address
// index, the page counts and the process-wide instance.
#include "crawl/Web.h"

#include <algorithm>

#include "crawl/CrawlHooks.h"
#include "crawl/Page.h"
#include "crawl/PageAhead.h"
#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "platform/AsciiCase.h"

namespace {

// The process-wide web. It is null before CreateWeb and after DestroyWeb; GetWeb throws then,
// while FindWeb hands the null back.
CWeb* g_web = nullptr;

// Folders of server programs that "IgnoreCGIScripts" keeps out.
constexpr std::string_view kCgiFolders[] = {"/cgi-bin/", "/cgibin/", "/scripts/"};

} // namespace

CWeb::CWeb() = default;

CWeb::~CWeb()
{
    // Members are destroyed after Clear has run, so the index is already empty when the sites and
    // start links go.
    Clear();
}

void CWeb::Clear()
{
    // The index goes first, so that the links destroyed below find nothing to take out.
    m_urlIndex.clear();
    // Bumping the generation makes every link's stored generation stale, so UnindexLink returns
    // early for links destroyed afterwards instead of searching the index.
    ++m_indexGeneration;
    m_startLinks.clear();
    m_sites.clear();
    m_treeRoot.reset();
    // Not an owner: it points into m_sites. Resetting it lets the next AddSite make its site the
    // main one.
    m_mainSite = nullptr;
    m_blockedPatterns.clear();
    m_checkSettings.reset();
    m_linksAdded = 0;
    m_pagesCreated = 0;
    m_pageIdsUnchecked = false;
    m_readRuleSet.reset();
    // Rules keep pages that satisfied them; none of those pages exists any more.
    if (this == g_web)
        ForgetRulePages();
}

void CWeb::SetCheckSettings(std::unique_ptr<CPrefs> settings)
{
    m_checkSettings = std::move(settings);
}

// Every non-null link is indexed and counted, even one that is not crawlable or gets no page. Only
// a crawlable link is given a site, and a new site is made for it when none holds it, so the first
// crawlable link makes the main site.
CPage* CWeb::AddLink(CLink* link)
{
    if (link == nullptr)
        return nullptr;
    CPage* result = nullptr;
    bool created = false;
    if (link->IsCrawlable()) {
        CSite* site = FindSite(*link);
        if (site == nullptr)
            site = AddSite(*link);
        // Once the limit is reached (say 500 pages made with a limit of 500), AddPage is never
        // called. The link takes the page of an earlier link to the same address, or null, and
        // joins that page's incoming links.
        if (m_pagesCreated >= GetGlobalPrefs().maxPageCount) {
            // No new pages: a link to a known address still leads to its page.
            CLink* known = link->FindKnownLink();
            result = known != nullptr ? known->GetTargetPage() : nullptr;
            link->SetTargetPage(result);
            if (result != nullptr)
                result->GetIncomingLinks().push_back(link);
        } else if (m_crawlScope == ScopeCheck) {
            CPage* owner = link->GetOwnerPage();
            if (site == m_mainSite || (owner != nullptr && owner->GetSite() == m_mainSite))
                result = site->AddPage(link, &created);
        } else if (site == m_mainSite) {
            result = site->AddPage(link, &created);
        }
    }
    link->AddToIndex();
    ++m_linksAdded;
    // AddPage sets created only when it made a new page, so links to known pages do not count
    // toward the page limit.
    if (created)
        ++m_pagesCreated;
    return result;
}

CSite* CWeb::AddSite(const CLink& link)
{
    auto made = std::make_unique<CSite>(link);
    CSite* site = made.get();
    // FindSite tries sites in insertion order, so where scopes overlap the earlier site, and above
    // all the main site, takes the link.
    if (m_mainSite == nullptr)
        m_mainSite = site;
    m_sites.push_back(std::move(made));
    site->ReadRobotsTxt();
    return site;
}

CSite* CWeb::FindSite(const CLink& link) const
{
    // The first site, in insertion order, whose IsInSite accepts the link.
    for (const auto& site : m_sites)
        if (link.IsInSite(*site))
            return site.get();
    return nullptr;
}

bool CWeb::IsBlocked(const CLink* link) const
{
    // A link with no absolute address is never blocked.
    if (link == nullptr || link->GetAbsoluteUrl().empty())
        return false;
    std::string_view url = link->GetAbsoluteUrl().view();
    if (GetGlobalPrefs().ignoreCgiScripts != 0)
        for (std::string_view folder : kCgiFolders)
            if (FindNoCase(url, folder))
                return true;
    for (const auto& pattern : m_blockedPatterns)
        if (link->MatchesPattern(pattern.get()))
            return true;
    return false;
}

void CWeb::LoadBlockedPatterns()
{
    // Appends to the list as it is; only Clear empties it.
    for (const std::string& entry : GetGlobalPrefs().blockedUrlList.GetItems())
        m_blockedPatterns.push_back(std::make_unique<CLink>(LinkPattern, entry, nullptr));
}

void CWeb::AdoptStartLink(std::unique_ptr<CLink> link)
{
    if (link != nullptr)
        m_startLinks.push_back(std::move(link));
}

// Case rule: the site of the owner page first. A link without owner is tested against the main
// site. Otherwise the keys are lower-cased. When both addresses give the same key after
// lower-casing, only one key is kept.
std::vector<std::string> CWeb::IndexKeys(const CLink& link) const
{
    CPage* owner = link.GetOwnerPage();
    CSite* site = owner != nullptr ? owner->GetSite() : nullptr;
    bool lower = true;
    if (site != nullptr)
        lower = site->IsCaseInsensitive();
    else if (m_mainSite != nullptr && link.IsInSite(*m_mainSite))
        lower = m_mainSite->IsCaseInsensitive();
    std::vector<std::string> keys;
    for (const PooledString* url : {&link.GetAbsoluteUrl(), &link.GetAlternateUrl()}) {
        if (url->empty())
            continue;
        std::string key = lower ? LowerAsciiCopy(url->view()) : url->str();
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(std::move(key));
    }
    return keys;
}

void CWeb::IndexLink(CLink& link)
{
    // Taking the link out first means a second IndexLink leaves no duplicate entries.
    UnindexLink(link);
    std::vector<std::string> keys = IndexKeys(link);
    for (std::string& key : keys)
        m_urlIndex.emplace(std::move(key), &link);
    link.m_indexGeneration = m_indexGeneration;
    // The generation and entry count let UnindexLink skip stale links and notice keys it could not
    // find.
    link.m_indexEntries = static_cast<uint32_t>(keys.size());
}

void CWeb::UnindexLink(CLink& link)
{
    // The index was emptied since this link entered it, so it holds nothing of the link.
    if (link.m_indexGeneration != m_indexGeneration)
        return;
    link.m_indexGeneration = 0;
    if (m_urlIndex.empty())
        return;
    // The keys may have been made under another case flag: look under both forms.
    std::vector<std::string> candidates;
    // Up to four keys: each address as written and lower-cased, with duplicates and empty keys
    // dropped.
    for (const PooledString* url : {&link.GetAbsoluteUrl(), &link.GetAlternateUrl()}) {
        for (std::string key : {url->str(), LowerAsciiCopy(url->view())})
            if (!key.empty() && std::find(candidates.begin(), candidates.end(), key) == candidates.end())
                candidates.push_back(std::move(key));
    }
    uint32_t removed = 0;
    for (const std::string& key : candidates) {
        auto [first, last] = m_urlIndex.equal_range(key);
        for (auto entry = first; entry != last;) {
            if (entry->second == &link) {
                entry = m_urlIndex.erase(entry);
                ++removed;
            } else {
                ++entry;
            }
        }
    }
    // Fewer entries were found than were made, for example because an address changed after
    // indexing. A full scan removes the rest, so no entry is left pointing at the link.
    if (removed < link.m_indexEntries)
        std::erase_if(m_urlIndex, [&link](const auto& entry) { return entry.second == &link; });
}

// Keys can collide, for instance after lower-casing, so each candidate must also pass IsSameUrl,
// and the link itself is skipped.
CLink* CWeb::FindIndexed(const CLink& link) const
{
    std::vector<std::string> keys = IndexKeys(link);
    CLink* firstAccepted = nullptr;
    for (const std::string& key : keys) {
        auto [first, last] = m_urlIndex.equal_range(key);
        for (auto entry = first; entry != last; ++entry) {
            CLink* candidate = entry->second;
            if (candidate == &link || !CLink::IsSameUrl(link, *candidate))
                continue;
            // A link that leads to a page wins over one that was refused.
            if (candidate->GetTargetPage() != nullptr)
                return candidate;
            if (firstAccepted == nullptr)
                firstAccepted = candidate;
        }
    }
    return firstAccepted;
}

void CWeb::ClearIndex()
{
    m_urlIndex.clear();
    // Bumping the generation marks every indexed link as out, as Clear does.
    ++m_indexGeneration;
}

void CWeb::RebuildIndex()
{
    ClearIndex();
    // Only the pages' own links return to the index; other links stay out until they are indexed
    // again.
    ForEachPage([](CPage& page) { page.GetOwnLink().AddToIndex(); });
}

int32_t CWeb::CountPages() const
{
    int32_t count = 0;
    for (const auto& site : m_sites)
        count += static_cast<int32_t>(site->GetPages().size());
    return count;
}

int32_t CWeb::CountPagesWithStatus(int32_t status) const
{
    int32_t count = 0;
    ForEachPage([&count, status](CPage& page) { count += page.GetStatus() == status ? 1 : 0; });
    return count;
}

int32_t CWeb::CountPagesNotVisited() const
{
    int32_t count = 0;
    for (const auto& site : m_sites)
        count += site->CountPagesNotVisited();
    return count;
}

// outLinks is set to 0 first, so the caller's previous value never leaks into the sum.
int32_t CWeb::CountPagesAndLinks(int32_t& outLinks) const
{
    outLinks = 0;
    ForEachPage([&outLinks](CPage& page) { outLinks += static_cast<int32_t>(page.GetOutgoingLinks().size()); });
    return CountPages();
}

CPage* CWeb::FindPageById(int32_t id) const
{
    // Returns the match from the earliest site; a later site's page with the same id is never
    // seen.
    for (const auto& site : m_sites)
        if (CPage* page = site->FindPageById(id))
            return page;
    return nullptr;
}

CLink* CWeb::FindLinkOfUrl(std::string_view text) const
{
    // An empty index answers null before a probe link is built.
    if (text.empty() || m_urlIndex.empty())
        return nullptr;
    // The probe has no owner page, so IndexKeys uses the main site's case rule when the probe lies
    // in that site, and lower-cases otherwise.
    CLink probe(LinkNormal, text, nullptr, false);
    return FindIndexed(probe);
}

CPage* CWeb::FindPageOfUrl(std::string_view text) const
{
    CLink* known = FindLinkOfUrl(text);
    return known != nullptr ? known->GetTargetPage() : nullptr;
}

void CWeb::ForEachPage(const std::function<void(CPage&)>& function) const
{
    for (const auto& site : m_sites)
        for (const auto& page : site->GetPages())
            function(*page);
}

int32_t CWeb::HighestPageId() const
{
    int32_t highest = 0;
    // 0 when there are no pages.
    ForEachPage([&highest](CPage& page) { highest = std::max(highest, page.GetPageId()); });
    return highest;
}

void CreateWeb()
{
    // A second call keeps the existing web and provider.
    if (g_web != nullptr)
        return;
    g_web = new CWeb;
    SiteProvider provider;
    // The callbacks read g_web each time they run, so they see whatever web is current.
    provider.currentSiteTitle = []() -> std::string {
        CSite* main = g_web != nullptr ? g_web->GetMainSite() : nullptr;
        if (main == nullptr || main->GetFirstPage() == nullptr)
            return {};
        return main->GetFirstPage()->GetTitle().str();
    };
    provider.hasCurrentSite = [] { return g_web != nullptr && g_web->GetMainSite() != nullptr; };
    SetSiteProvider(std::move(provider));
}

void DestroyWeb()
{
    // The provider is removed before the web is deleted, so its callbacks never reach a deleted
    // web.
    SetSiteProvider({});
    delete g_web;
    g_web = nullptr;
}

CWeb& GetWeb()
{
    if (g_web == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    return *g_web;
}

CWeb* FindWeb()
{
    return g_web;
}
