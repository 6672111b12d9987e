// CSite: page admission, the page order of the crawl, robots.txt use, titles and the 'Site'
// record.
#include "crawl/Site.h"

#include <algorithm>

#include "crawl/ModelHooks.h"
#include "crawl/Page.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/StatusBridge.h"

CSite::CSite() = default;

CSite::CSite(const CLink& link) : m_startLink(std::make_unique<CLink>(link, link.GetType())) {}

CSite::~CSite() = default;

namespace {

constexpr const char* kUserPageTitle = "New Page";
constexpr const char* kUserPageAddress = "newpage.htm";

} // namespace

// The draft owns both link and page; neither enters the site, the address index or the owner's
// links until AddUserPage takes the draft.
UserPageDraft MakeUserPageDraft(CPage& owner)
{
    UserPageDraft draft;
    draft.link = std::make_unique<CLink>(LinkUserPage, std::string_view(), &owner);
    // Without a site until it is taken: its titles count for the site only then.
    draft.page = std::make_unique<CPage>(*draft.link, nullptr);
    CPage& page = *draft.page;
    page.SetTitle(kUserPageTitle);
    page.SetShortTitle(kUserPageAddress);
    // Resolved against the owner page's base address; not indexed yet, so only parsed.
    page.GetOwnLink().SetAddressText(kUserPageAddress);
    // Its picture goes to the working thumbnails folder when its page type is set.
    page.SetThumbnailFromFile(0);
    return draft;
}

// Example: HttpNotVisited to HttpOk subtracts 1, HttpOk to HttpNotVisited adds 1, and equal
// statuses leave the count unchanged.
void CSite::CountStatusChange(int32_t before, int32_t after)
{
    m_pagesNotVisited += (after == HttpNotVisited ? 1 : 0) - (before == HttpNotVisited ? 1 : 0);
}

// The index and back pointer are what NoteWalkFlags and NoteCacheTime use for this page; its
// status is counted as a change from 0.
void CSite::StartCounting(CPage& page, size_t index)
{
    page.m_countingSite = this;
    page.m_siteIndex = index;
    CountStatusChange(0, page.GetStatus());
}

CPage& CSite::AddUserPage(UserPageDraft draft)
{
    CPage& page = *draft.page;
    CPage* owner = draft.link->GetOwnerPage();
    page.m_site = this;
    page.SetPageId(TakeNextPageId());
    LogPrintf(LOG_DETAIL, "AddPage: %d '%s'\n", static_cast<int>(m_pages.size()), page.GetUrl().c_str());
    if (m_firstPage == nullptr)
        m_firstPage = &page;
    // The index passed to StartCounting is the page's position after the push, so the push must
    // come first.
    m_pages.push_back(std::move(draft.page));
    StartCounting(page, m_pages.size() - 1);
    page.GetOwnLink().AddToIndex();
    AddTitle(page);
    // A draft's link always has its owner page; it belongs to that page from now on.
    if (owner != nullptr) {
        // The raw pointers to the link stay valid after the move into the owner's outgoing links,
        // since only the unique_ptr moves.
        page.GetIncomingLinks().push_back(draft.link.get());
        draft.link->SetTargetPage(&page);
        owner->m_outgoingLinks.push_back(std::move(draft.link));
    }
    return page;
}

// Refusals come in order: not crawlable, blocked by prefs, excluded by robots.txt; the last two
// add an issue to the owner page at the link's line and column. A page found for the link is
// reused without the depth and count limits.
CPage* CSite::AddPage(CLink* link, bool* created)
{
    if (created != nullptr)
        *created = false;
    if (link == nullptr || !link->IsCrawlable())
        return nullptr;
    CWeb& web = GetWeb();
    CPage* owner = link->GetOwnerPage();
    if (web.IsBlocked(link)) {
        if (owner != nullptr)
            AddPageIssue("ErrCrawlBlockedByPrefs", *owner, link->GetLine(), link->GetColumn());
        return nullptr;
    }
    if (IsExcluded(*link)) {
        if (owner != nullptr)
            AddPageIssue("ErrCrawlBlockedByRobotsTxt", *owner, link->GetLine(), link->GetColumn());
        return nullptr;
    }

    CPage* page = nullptr;
    // A fragment link stays on its owner page; any other link reuses the target page of the link
    // FindKnownLink returns.
    if (link->GetRelation() == RelationFragment) {
        page = owner;
    } else if (CLink* known = link->FindKnownLink()) {
        page = known->GetTargetPage();
    }
    if (page == nullptr) {
        // Page-and-links traversal allows one level past the depth limit: limit 2 admits a link at
        // depth 3; INT32_MAX is left as is so it cannot overflow.
        int32_t limit = web.GetDepthLimit();
        if (web.GetTraverseKind() == TraversePageAndLinks && limit < INT32_MAX)
            ++limit;
        if (link->GetDepth() > limit)
            return nullptr;
        // Sites other than the main one stop growing at maxExternalPageCount: with 100 allowed and
        // 100 pages, the link is refused.
        if (this != web.GetMainSite() && static_cast<int64_t>(m_pages.size()) >= GetGlobalPrefs().maxExternalPageCount)
            return nullptr;
        auto made = std::make_unique<CPage>(*link, this);
        page = made.get();
        page->SetPageId(TakeNextPageId());
        LogPrintf(LOG_DETAIL, "AddPage: %d '%s'\n", static_cast<int>(m_pages.size()), page->GetUrl().c_str());
        if (m_firstPage == nullptr)
            m_firstPage = page;
        m_pages.push_back(std::move(made));
        StartCounting(*page, m_pages.size() - 1);
        page->GetOwnLink().AddToIndex();
        if (created != nullptr)
            *created = true;
    }
    page->GetIncomingLinks().push_back(link);
    link->SetTargetPage(page);
    // A link with '#' that is not a fragment relation and reaches an already visited page flags it
    // for re-check, so GetNextRecheckPage gives it again in a check.
    if (link->GetWrittenUrl().view().find('#') != std::string_view::npos && link->GetRelation() != RelationFragment &&
        page->HasFlag(kPageVisited))
        page->SetFlag(kPageRecheck, true);
    return page;
}

int32_t CSite::TakeNextPageId()
{
    // Ids come from the main site's counter, or this site's when there is no main site, so every
    // site of the web draws from one counter.
    CWeb& web = GetWeb();
    CSite* main = web.GetMainSite() != nullptr ? web.GetMainSite() : this;
    if (web.m_pageIdsUnchecked) {
        // Pages read from a document keep their ids: new ones start above every id read.
        main->m_pageIdCounter = std::max(main->m_pageIdCounter, web.HighestPageId());
        for (const auto& page : main->m_pages)
            main->m_pageIdCounter = std::max(main->m_pageIdCounter, page->GetPageId());
        web.m_pageIdsUnchecked = false;
    }
    // Example: ids read up to 40 and a counter of 12 raise the counter to 40, so this returns 41.
    return ++main->m_pageIdCounter;
}

namespace {

// A passed page's cache lives this long after its last use.
constexpr int kCacheSeconds = 60;

} // namespace

size_t CSite::FindWalkPage(size_t from, bool rechecks) const
{
    auto wanted = [rechecks](const CPage& page) {
        return rechecks ? page.HasFlag(kPageRecheck) : !page.HasFlag(kPageVisited);
    };
    size_t at = from;
    while (at < m_pages.size() && !wanted(*m_pages[at]))
        ++at;
    return at;
}

CPage* CSite::GetNextPage()
{
    if (GetRunState() == kRunExiting)
        return nullptr;
    return TakeWalkPage(false);
}

CPage* CSite::GetNextRecheckPage()
{
    if (GetRunState() == kRunExiting || GetWeb().GetCrawlScope() != ScopeCheck)
        return nullptr;
    return TakeWalkPage(true);
}

CPage* CSite::TakeWalkPage(bool rechecks)
{
    // A reference, so the advanced mark persists for the next call and pages before it are not
    // scanned again.
    size_t& from = rechecks ? m_recheckFrom : m_unvisitedFrom;
    from = FindWalkPage(from, rechecks);
    // The empty check guards size() - 1; with no page left, from equals size() and the min passes
    // every page.
    if (!m_pages.empty())
        ExpirePassedCaches(std::min(from, m_pages.size() - 1), GetSystemFileTime());
    if (from == m_pages.size())
        return nullptr;
    CPage* page = m_pages[from].get();
    if (rechecks)
        page->SetFlag(kPageRecheck, false);
    else
        page->SetFlag(kPageVisited, true);
    return page;
}

// Only a cleared visited flag or a newly set re-check flag can put a wanted page behind the marks;
// the opposite changes are found by scanning forward.
void CSite::NoteWalkFlags(const CPage& page, uint32_t before)
{
    uint32_t after = page.GetFlags();
    if ((before & kPageVisited) != 0 && (after & kPageVisited) == 0) {
        m_unvisitedFrom = std::min(m_unvisitedFrom, page.m_siteIndex);
        m_aheadFrom[0] = std::min(m_aheadFrom[0], page.m_siteIndex);
    }
    if ((before & kPageRecheck) == 0 && (after & kPageRecheck) != 0) {
        m_recheckFrom = std::min(m_recheckFrom, page.m_siteIndex);
        m_aheadFrom[1] = std::min(m_aheadFrom[1], page.m_siteIndex);
    }
}

void CSite::NoteCacheTime(const CPage& page, FILETIME before, FILETIME after)
{
    // Unchanged stamps return before the lock is taken; a stamp of 0 drops the page from the map.
    if (before == after)
        return;
    std::lock_guard lock(m_cacheMutex);
    if (after == 0)
        m_cachedPages.erase(page.m_siteIndex);
    else
        m_cachedPages[page.m_siteIndex] = after;
}

void CSite::ExpirePassedCaches(size_t last, FILETIME now)
{
    std::vector<CPage*> due;
    {
        std::lock_guard lock(m_cacheMutex);
        // The map is ordered by index, so the loop stops at the first page past last; a cache is
        // due once now reaches its stamp plus 60 seconds.
        for (auto entry = m_cachedPages.begin(); entry != m_cachedPages.end() && entry->first <= last; ++entry)
            if (now >= entry->second + static_cast<FILETIME>(kCacheSeconds) * kFileTimeUnitsPerSecond)
                due.push_back(m_pages[entry->first].get());
    }
    // The pages are expired after the lock is released, so m_cacheMutex is not held during
    // ExpireCache.
    for (CPage* page : due)
        page->ExpireCache(kCacheSeconds, now);
}

void CSite::ClearVisitedFlags()
{
    for (const auto& page : m_pages)
        page->SetFlag(kPageVisited, false);
}

CPage* CSite::FindPageById(int32_t id) const
{
    for (const auto& page : m_pages)
        if (page->GetPageId() == id)
            return page.get();
    return nullptr;
}

bool CSite::IsExcluded(const CLink& link) const
{
    for (const auto& exclusion : m_exclusions)
        if (link.MatchesPattern(exclusion.get()))
            return true;
    return m_blocked;
}

void CSite::ReadRobotsTxt()
{
    // Only the main site reads robots.txt, and only when the preference is on and the start link
    // is not a file link; the file is requested at the root URL plus /robots.txt.
    if (GetGlobalPrefs().useRobotProtocol == 0 || m_startLink->GetProtocol() == ProtocolFile ||
        this != GetWeb().GetMainSite())
        return;
    SetStatusTextId(kIdsLookingForRobots);
    CLink robots(LinkNormal, m_startLink->GetRootUrl() + "/robots.txt", nullptr);
    ProcessRobotsTxt(robots, *this);
}

void CSite::ResolveLinkTargets()
{
    for (const auto& page : m_pages)
        page->ResolveLinkTargets();
}

void CSite::BuildTreeNodes(std::unique_ptr<CSiteTreeNode> node)
{
    ClearVisitedFlags();
    // A new node rebuilds every page's node; without one, only pages lacking a node get one, and
    // with no node at all only the visited flags are cleared.
    bool fresh = node != nullptr;
    if (fresh)
        m_treeNode = std::move(node);
    if (m_treeNode == nullptr)
        return;
    for (const auto& page : m_pages) {
        if (!fresh && page->GetTreeNode() != nullptr)
            continue;
        if (std::unique_ptr<CPageTreeNode> pageNode = m_treeNode->MakePageNode(*page))
            page->SetTreeNode(std::move(pageNode));
    }
}

void CSite::AddTitle(CPage& page)
{
    // The first page with a title stays its entry's page; later ones only raise the count.
    auto [entry, added] = m_titles.try_emplace(page.GetTitle().str(), TitleEntry{&page, 1});
    if (!added)
        ++entry->second.count;
}

const TitleEntry& CSite::GetTitleEntry(const CPage& page) const
{
    static const TitleEntry s_none;
    auto found = m_titles.find(page.GetTitle().str());
    return found != m_titles.end() ? found->second : s_none;
}

size_t CSite::GetMemoryUsage() const
{
    // Pages and the start link are not included; only the site, its root link, the title keys and
    // the exclusions are.
    size_t usage = sizeof(*this);
    if (m_rootLink != nullptr)
        usage += m_rootLink->GetMemoryUsage();
    for (const auto& [title, entry] : m_titles)
        usage += title.capacity() + sizeof(entry);
    for (const auto& exclusion : m_exclusions)
        usage += exclusion->GetMemoryUsage();
    return usage;
}

uint32_t CSite::CountObjects() const
{
    uint32_t count = (m_treeNode != nullptr ? m_treeNode->CountObjects() : 0) + 1;
    if (m_startLink != nullptr)
        count += m_startLink->CountObjects();
    count += CountVectorObjects(m_pages) + CountVectorObjects(m_exclusions);
    if (m_rootLink != nullptr)
        count += m_rootLink->CountObjects();
    return count;
}

void CSite::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CSite::Write\n");
    // The field order must match Read's.
    os.WriteObject(m_treeNode.get());
    os.WriteObject(m_startLink.get());
    os.WriteObject(m_firstPage);
    os.WriteObjectVector(m_pages);
    os.WriteObjectVector(m_exclusions);
    os.WriteByte(m_blocked ? 1 : 0);
    os.WriteObject(m_rootLink.get());
    os.WriteInt32(m_pageIdCounter);
}

void CSite::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CSite::Read\n");
    uint16_t version = is.StoredVersion(this);
    m_treeNode = is.TakeObject<CSiteTreeNode>();
    m_startLink = is.TakeObject<CLink>();
    m_firstPage = is.ReadObject<CPage>();
    is.ReadObjectVector(m_pages);
    is.ReadObjectVector(m_exclusions);
    // Nulls are removed before StartCounting so each page's index is its position in m_pages.
    std::erase(m_pages, nullptr);
    std::erase(m_exclusions, nullptr);
    // The walk marks, scan marks and cache map restart at zero; StartCounting then recounts the
    // unvisited pages.
    m_pagesNotVisited = 0;
    m_unvisitedFrom = 0;
    m_recheckFrom = 0;
    m_aheadFrom[0] = m_aheadFrom[1] = 0;
    {
        std::lock_guard lock(m_cacheMutex);
        m_cachedPages.clear();
    }
    for (size_t i = 0; i < m_pages.size(); ++i)
        StartCounting(*m_pages[i], i);
    // Fields by version: blocked from 2, root link from 4, page id counter from 5; older documents
    // get false, null and 0.
    m_blocked = version >= 2 && is.ReadByte() != 0;
    m_rootLink = version >= 4 ? is.TakeObject<CLink>() : nullptr;
    m_pageIdCounter = version >= 5 ? is.ReadInt32() : 0;
    // Before version 3, the read start link is kept as m_storedStartLink and a copy of it becomes
    // the start link.
    if (version < 3 && m_startLink != nullptr) {
        m_storedStartLink = std::move(m_startLink);
        m_startLink = std::make_unique<CLink>(*m_storedStartLink, m_storedStartLink->GetType());
    }
    m_caseInsensitive = true;
    m_aliasProven = false;
    // A site with pages read is unblocked, whatever the stored byte said.
    if (!m_pages.empty())
        m_blocked = false;
    if (CWeb* web = FindWeb())
        web->NotePagesRead();
}

bool CSite::IsValid() const
{
    // A start link is required; a first page, if set, must be one of the site's pages.
    if (m_startLink == nullptr)
        return false;
    if (m_firstPage == nullptr)
        return true;
    return std::any_of(m_pages.begin(), m_pages.end(), [this](const auto& page) { return page.get() == m_firstPage; });
}
