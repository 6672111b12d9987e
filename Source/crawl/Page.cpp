// CPage: links in and out, status and titles, addresses, the cached text and the thumbnail.
#include "crawl/Page.h"

#include <algorithm>
#include <climits>

#include "platform/AsciiCase.h"
#include "crawl/ModelHooks.h"
#include "crawl/browser/HeldThumbnails.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/HttpStatusTable.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "foundation/Utf8.h"
#include "foundation/XmlDoc.h"
#include "platform/AsciiCase.h"

namespace {

// String-table texts of statuses.
constexpr uint32_t kTextUserCreated = 50035;
constexpr uint32_t kTextUnvisited = 50036;
constexpr uint32_t kTextTimedOut = 50037;
constexpr uint32_t kTextHtmlError = 50038;
constexpr uint32_t kTextNotFound = 50040;
constexpr uint32_t kTextUnknownType = 50041;

// Empty text also counts as blank, because all_of over an empty range is true.
bool IsBlankText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), IsAsciiWhiteSpace);
}

void SetTitleText(PooledString& field, std::string_view text)
{
    // Blank text leaves the field's previous value in place rather than clearing it.
    if (!IsBlankText(text))
        field = Utf8Truncate(text, kMaxTitleLength);
}

// url lies in folder (or is the folder): the prefix ends at a '/' boundary.
bool IsInFolder(std::string_view url, std::string_view folder)
{
    return StartsWithNoCase(url, folder) && (url.size() == folder.size() || url[folder.size()] == '/');
}

} // namespace

CPage::CPage() = default;

CPage::CPage(const CLink& link, CSite* site) : m_site(site)
{
    int32_t type = link.GetType();
    // Only these link types carry over to the own link; every other type becomes LinkOwnPage.
    bool keepType = type == LinkFrame || type == LinkEmbedded || type == LinkParsed || type == LinkTargetPage;
    m_ownLink = std::make_unique<CLink>(link, keepType ? type : LinkOwnPage);
    m_baseLink = std::make_unique<CLink>(link, LinkBase);
    // A frame stays at its link's depth, and anything else goes one deeper: a link at depth 2
    // gives a page at depth 3, or 2 for a frame.
    m_depth = link.GetDepth() + (type == LinkFrame ? 0 : 1);
    if (type == LinkUserPage) {
        m_headers.status = HttpUserCreated;
        m_headers.statusText = LoadUtf8String(kTextUserCreated);
    }
    // The own link leads back to this page, so lookups through the link find the page.
    m_ownLink->SetTargetPage(this);
    CWeb* web = FindWeb();
    // A new crawl starts: the held thumbnails are counted anew from the pages.
    if (web != nullptr && site != nullptr && site == web->GetMainSite() && site->GetPages().empty())
        RecountHeldThumbnails();
}

CPage::~CPage()
{
    // Keeps the web's count of held thumbnails balanced with SetThumbnail and ReleaseThumbnail.
    if (m_thumbnail != nullptr)
        NoteThumbnailReleased();
}

void CPage::ParseFile(const std::string& file)
{
    ParsePageFile(*this, file);
}

void CPage::Check()
{
    LogPrintf(LOG_TRACE, "CPage::Check IN %s\n", GetUrl().c_str());
    {
        CWebTimerScope timer(GetWeb().GetTimer(TimerCheck));
        // The timer covers only the checkers, and only pages fetched OK or already carrying markup
        // errors are checked.
        if (GetStatus() == HttpOk || GetStatus() == HttpMarkupErrors)
            CheckPageWithCheckers(*this);
    }
    LogPrintf(LOG_TRACE, "CPage::Check OUT %s\n", GetUrl().c_str());
}

CPage* CPage::AddLink(std::unique_ptr<CLink> link)
{
    if (link == nullptr)
        return nullptr;
    CWeb& web = GetWeb();
    // Dropped before the model sees them: data addresses, generated address traps and floods.
    if (link->GetAbsoluteUrl().view().starts_with("data:") || link->GetDepth() > kMaxLinkDepth ||
        web.GetLinksAdded() >= GetGlobalPrefs().maxLinkCount)
        return nullptr;
    // In an update, a link already on the page marks every matching outgoing link as seen, and the
    // new copy is freed when the unique_ptr leaves scope. A new link is marked seen so that
    // RemoveUnseenLinks keeps it.
    if (web.GetTraverseKind() == TraverseUpdate) {
        bool found = false;
        for (const auto& outgoing : m_outgoingLinks) {
            if (CLink::IsSameUrl(*outgoing, *link)) {
                outgoing->SetFlag(kLinkSeen, true);
                found = true;
            }
        }
        if (found)
            return nullptr;
        link->SetFlag(kLinkSeen, true);
    }
    // Links of a page that is not followed (a frame or embedded resource outside a check)
    // count for the page that embeds it.
    CPage* holder = this;
    // The link goes into the embedding page's list, yet the web still enters it and returns its
    // target.
    if (!m_ownLink->IsFollowable() && m_ownLink->GetOwnerPage() != nullptr)
        holder = m_ownLink->GetOwnerPage();
    // The raw pointer is taken before the move, because link is empty afterwards.
    CLink* entered = link.get();
    holder->m_outgoingLinks.push_back(std::move(link));
    return web.AddLink(entered);
}

void CPage::RemoveLink(CLink* link)
{
    auto held = std::find_if(m_outgoingLinks.begin(), m_outgoingLinks.end(),
                             [link](const auto& outgoing) { return outgoing.get() == link; });
    if (held == m_outgoingLinks.end())
        return;
    // The target's incoming list and owner pointer are cleared first, so the target page keeps no
    // reference to a freed link.
    if (CPage* target = link->GetTargetPage()) {
        std::erase(target->m_incomingLinks, link);
        if (target->m_ownLink != nullptr && target->m_ownLink->GetOwnerPage() == this)
            target->m_ownLink->SetOwnerPage(nullptr);
    }
    link->RemoveFromIndex();
    // The tree node hears of the link while it still exists; the erase below frees it, so the
    // pointer is dangling after this method.
    if (m_treeNode != nullptr)
        m_treeNode->OnLinkRemoved(*link);
    m_outgoingLinks.erase(held);
}

CLink* CPage::FindOutgoingLink(const CLink& link) const
{
    // The link itself is skipped, so this works for a link already in the list and finds an
    // earlier duplicate of it.
    for (const auto& outgoing : m_outgoingLinks)
        if (outgoing.get() != &link && CLink::IsSameUrl(*outgoing, link))
            return outgoing.get();
    return nullptr;
}

void CPage::ResolveLinkTargets()
{
    for (const auto& outgoing : m_outgoingLinks) {
        if (outgoing->GetTargetPage() == nullptr && outgoing->IsCrawlable()) {
            CLink* known = outgoing->FindKnownLink();
            // A crawlable link with no known match gets a null target again.
            outgoing->SetTargetPage(known != nullptr ? known->GetTargetPage() : nullptr);
        }
    }
    std::string unvisited = LoadUtf8String(kTextUnvisited);
    // Any title or status text still empty afterwards reads as unvisited.
    for (PooledString* text : {&m_title, &m_shortTitle, &m_headers.statusText})
        if (text->empty())
            *text = unvisited;
}

int32_t CPage::GetMinLinkDepth() const
{
    // With no incoming links the result stays INT32_MAX.
    int32_t depth = INT32_MAX;
    for (const CLink* link : m_incomingLinks)
        depth = std::min(depth, link->GetDepth());
    return depth;
}

void CPage::StoreStatus(int32_t status)
{
    // The counting site is told before the assignment, so it sees both the old and the new status.
    if (m_countingSite != nullptr)
        m_countingSite->CountStatusChange(m_headers.status, status);
    m_headers.status = status;
}

void CPage::SetHeaders(const CPageHeaders& headers)
{
    // StoreStatus lets the site count the change; the whole record, status included, is then
    // replaced by the copy.
    StoreStatus(headers.status);
    m_headers = headers;
}

void CPage::SetStatus(int32_t status)
{
    if (status == HttpMarkupErrors) {
        // Markup errors are only recorded over a fetched page of the main site in a check.
        CWeb& web = GetWeb();
        // Outside these conditions the request is dropped and the status stays as it was.
        if (m_site == nullptr || m_site != web.GetMainSite() || web.GetCrawlScope() != ScopeCheck ||
            m_headers.status != HttpOk)
            return;
    }
    StoreStatus(status);
    PooledString& text = m_headers.statusText;
    switch (status) {
    case HttpOk:
        break;
    // Timed-out and not-visited texts always overwrite; the next three cases only fill an empty
    // text.
    case HttpTimedOut:
        text = LoadUtf8String(kTextTimedOut);
        break;
    case HttpNotVisited:
        text = LoadUtf8String(kTextUnvisited);
        break;
    case HttpNotFound:
    case HttpUnsupportedType:
    case HttpMarkupErrors:
        if (text.empty())
            text = LoadUtf8String(status == HttpNotFound          ? kTextNotFound
                                  : status == HttpUnsupportedType ? kTextUnknownType
                                                                  : kTextHtmlError);
        break;
    default:
        // Other statuses take their table label, but only when the text is empty and the table has
        // a label for them.
        if (uint32_t label = HttpStatusInfo(status).labelTextId; text.empty() && label != 0)
            text = LoadUtf8String(label);
        break;
    }
    if (status != HttpOk) {
        // A failing status also fills empty titles, so the page shows its status text instead of a
        // blank.
        if (m_title.empty())
            m_title = text;
        if (m_shortTitle.empty())
            m_shortTitle = text;
    }
}

std::string CPage::GetStatusText() const
{
    // An OK page always reads "OK", whatever text is stored.
    return GetStatus() == HttpOk ? std::string("OK") : m_headers.statusText.str();
}

void CPage::SetRedirectUrl(std::string_view url)
{
    std::string target(url);
    // The old keys of the own link leave the index before it is entered under the new ones.
    m_ownLink->RemoveFromIndex();
    m_ownLink->SetAlternateUrl(target);
    // The own link keeps its address and gains the target as alternate, while the base link, used
    // for resolving, moves to the target.
    m_baseLink->SetAbsoluteUrl(target);
    // A redirect leaving the site, or a page with no site, marks the own link as outside.
    if (m_site == nullptr || !m_baseLink->IsInSite(*m_site))
        m_ownLink->SetRelation(RelationOutside);
    m_ownLink->AddToIndex();
}

void CPage::SetBaseLink(std::unique_ptr<CLink> link)
{
    // A null link is ignored and the old base stays.
    if (link != nullptr)
        m_baseLink = std::move(link);
}

const PooledString& CPage::GetUrl() const
{
    // A page with no own link (a damaged read) answers an empty address.
    static const PooledString s_empty;
    return m_ownLink != nullptr ? m_ownLink->GetAbsoluteUrl() : s_empty;
}

std::string CPage::GetRelativeUrl() const
{
    std::string url = GetUrl().str();
    if (m_site == nullptr || m_ownLink == nullptr || m_site->GetFirstPage() == nullptr)
        return url;
    const CLink* root = m_site->GetRootLink() != nullptr ? m_site->GetRootLink() : &m_site->GetStartLink();
    if (!root->IsInSite(*m_site))
        return url;
    std::string_view rootUrl = root->GetAbsoluteUrl().view();
    // The query is cut first, so a '/' inside it cannot set the folder.
    rootUrl = rootUrl.substr(0, rootUrl.find('?'));
    size_t slash = rootUrl.rfind('/');
    size_t authority = rootUrl.find("://");
    if (slash == std::string_view::npos || authority == std::string_view::npos)
        return url;
    size_t hostStart = authority + 3;
    std::string_view folder = rootUrl.substr(0, slash);
    std::string relative;
    while (!IsInFolder(url, folder)) {
        size_t up = folder.rfind('/');
        // The page lies beyond the site's root address: no relative form.
        if (up == std::string_view::npos || up < hostStart)
            return url;
        folder = folder.substr(0, up);
        relative += "../";
    }
    std::string_view rest = std::string_view(url).substr(folder.size());
    if (rest.starts_with('/'))
        rest.remove_prefix(1);
    // The folder's own address gives "../".
    if (rest.empty())
        relative += "../";
    else
        relative += rest;
    return relative;
}

const PooledString& CPage::GetMimeType() const
{
    // An expected type containing '*', such as a pattern, falls back to the response's type.
    if (!m_expectedMimeType.empty() && m_expectedMimeType.view().find('*') == std::string_view::npos)
        return m_expectedMimeType;
    return m_headers.mimeType;
}

bool CPage::CanFollowLinks() const
{
    // Both the page's follow flag and the own link's target-exists flag are needed.
    return HasFlag(kPageFollowLinks) && m_ownLink != nullptr && m_ownLink->HasFlag(kLinkTargetExists);
}

void CPage::SetShortTitle(std::string_view title)
{
    SetTitleText(m_shortTitle, title);
}

void CPage::SetDocType(std::string_view text)
{
    SetTitleText(m_docType, text);
}

void CPage::SetCachedFragment(std::unique_ptr<CXmlDoc> fragment, size_t size)
{
    m_cachedFragment = std::move(fragment);
    // Clearing the fragment zeroes its size and its time stamp; ExpireCache treats a zero stamp as
    // nothing cached.
    m_cachedFragmentSize = m_cachedFragment != nullptr ? size : 0;
    StoreCacheTime(m_cachedFragment != nullptr ? GetSystemFileTime() : 0);
}

XmlNode CPage::UseCachedFragment()
{
    if (m_cachedFragment == nullptr)
        return {};
    // Each use restarts the expiry clock.
    StoreCacheTime(GetSystemFileTime());
    return m_cachedFragment->DocumentElement();
}

void CPage::StoreCacheTime(FILETIME stamp)
{
    // The site gets the old and new stamps before the field changes, so it can re-sort its due
    // order.
    if (m_countingSite != nullptr)
        m_countingSite->NoteCacheTime(*this, m_cacheTime, stamp);
    m_cacheTime = stamp;
}

void CPage::NoteWalkFlags(uint32_t before)
{
    if (m_countingSite != nullptr)
        m_countingSite->NoteWalkFlags(*this, before);
}

void CPage::ExpireCache(int seconds, FILETIME now)
{
    if (m_cacheTime == 0)
        return;
    // A negative seconds value counts as 0. With 60, the fragment falls due 60 *
    // kFileTimeUnitsPerSecond after the stamp, and it is dropped once now reaches that point.
    FILETIME due = m_cacheTime + static_cast<FILETIME>(std::max(seconds, 0)) * kFileTimeUnitsPerSecond;
    if (now >= due)
        SetCachedFragment(nullptr, 0);
}

void CPage::SetThumbnail(std::unique_ptr<Dib8> bitmap)
{
    // The old bitmap's release is counted before the new one's hold, so a replacement leaves the
    // count unchanged.
    if (m_thumbnail != nullptr)
        NoteThumbnailReleased();
    m_thumbnail = std::move(bitmap);
    m_thumbnailOnDisk = false;
    if (m_thumbnail != nullptr)
        NoteThumbnailHeld();
}

void CPage::ReleaseThumbnail()
{
    if (m_thumbnail == nullptr)
        return;
    m_thumbnail.reset();
    // A released bitmap is taken to survive as its file, so GetThumbnail can load it again.
    m_thumbnailOnDisk = true;
    NoteThumbnailReleased();
}

void CPage::MarkThumbnailOnDisk()
{
    SetThumbnail(nullptr);
    // SetThumbnail cleared the on-disk flag, so it is set again afterwards.
    m_thumbnailOnDisk = true;
}

size_t CPage::GetMemoryUsage() const
{
    // Each link and each issue adds a fixed allowance, so the usage figure is an estimate rather
    // than a measured allocation.
    size_t usage = sizeof(*this) + 25 * (m_incomingLinks.size() + m_outgoingLinks.size()) + 44 * m_issues.size();
    usage += m_title.size() + m_shortTitle.size() + m_docType.size() + m_expectedMimeType.size();
    if (m_cachedFragment != nullptr)
        usage += sizeof(CXmlDoc) + m_cachedFragmentSize;
    if (m_baseLink != nullptr)
        usage += m_baseLink->GetAbsoluteUrl().size() + m_baseLink->GetWrittenUrl().size() +
                 m_baseLink->GetAlternateUrl().size();
    for (const auto& [name, value] : m_headers.otherHeaders)
        usage += name.size() + value.size();
    return usage;
}

const PooledString* GetStartPageUrl()
{
    CWeb* web = FindWeb();
    CSite* main = web != nullptr ? web->GetMainSite() : nullptr;
    if (main == nullptr || main->GetFirstPage() == nullptr)
        return nullptr;
    // The pointer refers to the first page's own address and lives only as long as that page does.
    return &main->GetFirstPage()->GetUrl();
}
