// The map-tree nodes: records, linking and unlinking, and the walks over a finished tree.
#include "maps/MapTree.h"

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"

namespace {

// Works on a null node, so the setters keep each page field equal to the page of the node field it
// mirrors, even when that node is null.
CPage* PageOf(const CTreePageStruct* node)
{
    return node != nullptr ? node->GetPage() : nullptr;
}

// The next node of a walk in tree order below start: down to the first child (by child), else
// on to the next sibling (by sibling) of the node or of its nearest ancestor below start.
template <class Child, class Sibling>
const CTreePageStruct* NextInWalk(const CTreePageStruct* node, const CTreePageStruct& start, Child child,
                                  Sibling sibling)
{
    // A pre-order step. Going down always comes first, so the whole subtree of a node is visited
    // before its next sibling.
    if (const CTreePageStruct* first = child(*node))
        return first;
    // The climb stops at start, so siblings and ancestors of start are never reached, and the walk
    // ends with null after the last descendant of start.
    while (node != nullptr && node != &start) {
        if (const CTreePageStruct* next = sibling(*node))
            return next;
        node = node->GetParent();
    }
    return nullptr;
}

template <class Child, class Sibling> int32_t CountBelow(const CTreePageStruct& start, Child child, Sibling sibling)
{
    int32_t count = 0;
    // Begins at start's first child, so start itself is not counted. With children A (which has
    // child A1) and B, the walk is A, A1, B and the count is 3.
    for (const CTreePageStruct* node = child(start); node != nullptr; node = NextInWalk(node, start, child, sibling))
        ++count;
    return count;
}

} // namespace

// Gives null when the page has no tree node or its node is not a CTreePageStruct.
CTreePageStruct* GetPageNode(const CPage& page)
{
    return dynamic_cast<CTreePageStruct*>(page.GetTreeNode());
}

CTreePageStruct* GetRootPageNode(const CWeb& web)
{
    // The root is the node of the main site's first page; it is null when there is no main site,
    // the site has no first page, or that page has no page node.
    CSite* main = web.GetMainSite();
    CPage* first = main != nullptr ? main->GetFirstPage() : nullptr;
    return first != nullptr ? GetPageNode(*first) : nullptr;
}

bool CanAddUserPage(const CWeb& web, const CPage& owner)
{
    const CSite* main = web.GetMainSite();
    // Requires a main site that has a tree node, and an owner page that already has a page node.
    return main != nullptr && main->GetTreeNode() != nullptr && GetPageNode(owner) != nullptr;
}

CTreePageStruct* AddUserPage(CWeb& web, UserPageDraft draft)
{
    // The owner is the page holding the draft's link; without a link, an owner or a draft page,
    // nothing is added and the result is null.
    CPage* owner = draft.link != nullptr ? draft.link->GetOwnerPage() : nullptr;
    if (owner == nullptr || draft.page == nullptr || !CanAddUserPage(web, *owner))
        return nullptr;
    CSite& main = *web.GetMainSite();
    CPage& page = main.AddUserPage(std::move(draft));
    // Rebuilds the tree nodes so the new page gets a node before it is linked in below its owner.
    main.BuildTreeNodes(nullptr);
    CTreePageStruct* node = GetPageNode(page);
    CTreePageStruct* parent = GetPageNode(*owner);
    if (node == nullptr || parent == nullptr)
        return nullptr;
    // Appends the node as the owner's last child; when the owner has no children, GetLastChild
    // gives null and InsertAfter makes the node its first child.
    CTreePageStruct::InsertAfter(*node, CTreePageStruct::GetLastChild(*parent), *parent);
    return node;
}

std::string GetDottedExtension(const CLink& link)
{
    // "htm" becomes ".htm"; an empty extension stays empty, with no lone dot.
    std::string extension = link.GetExtension();
    return extension.empty() ? std::string() : "." + extension;
}

// --- CTreeWebStruct

CTreeWebStruct::CTreeWebStruct() : m_web(FindWeb()) {}

void CTreeWebStruct::Refresh(int mode)
{
    // Does nothing when there is no web or main site, or when the site's node is not a
    // CTreeSiteStruct.
    CSite* main = m_web != nullptr ? m_web->GetMainSite() : nullptr;
    if (auto* node = main != nullptr ? dynamic_cast<CTreeSiteStruct*>(main->GetTreeNode()) : nullptr)
        node->Refresh(mode);
}

std::unique_ptr<CSiteTreeNode> CTreeWebStruct::MakeSiteNode(CSite& site)
{
    return std::make_unique<CTreeSiteStruct>(&site);
}

void CTreeWebStruct::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CTreeWebStruct::Read\n");
    // Streams of format version 1 carry the web inside this record, and it is read here to keep
    // the stream in step. m_web is then taken from FindWeb in every version.
    if (is.GetFormatVersion() == 1)
        is.ReadObject<CWeb>();
    m_web = FindWeb();
}

void CTreeWebStruct::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CTreeWebStruct::Write\n");
    os.WriteObject(m_web);
}

bool CTreeWebStruct::IsValid() const
{
    // Valid only while the web it holds is still the one FindWeb reports.
    return m_web != nullptr && m_web == FindWeb();
}

// --- CTreeSiteStruct

void CTreeSiteStruct::Refresh(int mode)
{
    // Refreshing starts at the node of the site's first page and does nothing when the site, its
    // first page or that page's node is missing.
    CPage* first = m_site != nullptr ? m_site->GetFirstPage() : nullptr;
    if (CTreePageStruct* node = first != nullptr ? GetPageNode(*first) : nullptr)
        node->Refresh(mode);
}

std::unique_ptr<CPageTreeNode> CTreeSiteStruct::MakePageNode(CPage& page)
{
    return std::make_unique<CTreePageStruct>(&page);
}

void CTreeSiteStruct::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CTreeSiteStruct::Read\n");
    m_site = is.ReadObject<CSite>();
}

void CTreeSiteStruct::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CTreeSiteStruct::Write\n");
    os.WriteObject(m_site);
}

// --- CTreePageStruct

void CTreePageStruct::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CTreePageStruct::Read\n");
    // The order is the one Write uses: the five page pointers, then the four node pointers.
    m_page = is.ReadObject<CPage>();
    m_parentPage = is.ReadObject<CPage>();
    m_nextPage = is.ReadObject<CPage>();
    m_previousPage = is.ReadObject<CPage>();
    m_firstChildPage = is.ReadObject<CPage>();
    m_parent = is.ReadObject<CTreePageStruct>();
    m_next = is.ReadObject<CTreePageStruct>();
    m_previous = is.ReadObject<CTreePageStruct>();
    m_firstChild = is.ReadObject<CTreePageStruct>();
    // Placement is not stored but derived: a node with any link is placed, so a lone node with no
    // parent, siblings or children reads back as unplaced.
    m_placed = (m_parent != nullptr || m_next != nullptr || m_previous != nullptr || m_firstChild != nullptr) ? 1 : 0;
    // The folder parent is not part of the record and starts out null after reading.
    m_folderParent = nullptr;
}

void CTreePageStruct::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CTreePageStruct::Write\n");
    // Writes the same nine pointers in the order Read expects.
    for (const CPersistentObj* object :
         {static_cast<const CPersistentObj*>(m_page), static_cast<const CPersistentObj*>(m_parentPage),
          static_cast<const CPersistentObj*>(m_nextPage), static_cast<const CPersistentObj*>(m_previousPage),
          static_cast<const CPersistentObj*>(m_firstChildPage), static_cast<const CPersistentObj*>(m_parent),
          static_cast<const CPersistentObj*>(m_next), static_cast<const CPersistentObj*>(m_previous),
          static_cast<const CPersistentObj*>(m_firstChild)})
        os.WriteObject(object);
}

// Replaces every field with those of a fresh node for page; only this node's fields change.
void CTreePageStruct::Reset(CPage* page)
{
    *this = CTreePageStruct(page);
}

void CTreePageStruct::SetParentNode(CTreePageStruct* parent)
{
    // Each setter changes the node pointer and the page pointer that mirrors it together; both go
    // into the record.
    m_parent = parent;
    m_parentPage = PageOf(parent);
}

void CTreePageStruct::SetNextNode(CTreePageStruct* next)
{
    m_next = next;
    m_nextPage = PageOf(next);
}

void CTreePageStruct::SetPreviousNode(CTreePageStruct* previous)
{
    m_previous = previous;
    m_previousPage = PageOf(previous);
}

void CTreePageStruct::SetFirstChildNode(CTreePageStruct* child)
{
    m_firstChild = child;
    m_firstChildPage = PageOf(child);
}

// Links node in after sibling, or as the first child when sibling is null. For example, with
// children A and B, InsertAfter(N, &A, P) gives A, N, B.
void CTreePageStruct::InsertAfter(CTreePageStruct& node, CTreePageStruct* sibling, CTreePageStruct& parent)
{
    node.SetParentNode(&parent);
    // The old successor is read before sibling's next link is overwritten below; read any later,
    // it would already point at node.
    CTreePageStruct* next = sibling != nullptr ? sibling->m_next : parent.m_firstChild;
    node.SetPreviousNode(sibling);
    node.SetNextNode(next);
    if (next != nullptr)
        next->SetPreviousNode(&node);
    if (sibling != nullptr)
        sibling->SetNextNode(&node);
    else
        parent.SetFirstChildNode(&node);
    node.m_placed = 1;
}

void CTreePageStruct::Unlink(CTreePageStruct& node)
{
    // When the node is the first child, the parent's first child moves on to the node's next
    // sibling. The node keeps its own children.
    if (node.m_previous != nullptr)
        node.m_previous->SetNextNode(node.m_next);
    else if (node.m_parent != nullptr && node.m_parent->m_firstChild == &node)
        node.m_parent->SetFirstChildNode(node.m_next);
    if (node.m_next != nullptr)
        node.m_next->SetPreviousNode(node.m_previous);
    node.SetParentNode(nullptr);
    node.SetNextNode(nullptr);
    node.SetPreviousNode(nullptr);
    node.m_placed = 0;
}

CTreePageStruct* CTreePageStruct::GetLastChild(const CTreePageStruct& node)
{
    // A linear walk along the next links; the result is null when there are no children.
    CTreePageStruct* child = node.m_firstChild;
    while (child != nullptr && child->m_next != nullptr)
        child = child->m_next;
    return child;
}

bool CTreePageStruct::IsShown(const CTreePageStruct& node)
{
    const CPage* page = node.m_page;
    // A node is shown when it has a page, that page is flagged as on the map, and the page's own
    // link can be followed.
    return page != nullptr && page->HasFlag(kPageOnMap) && page->GetOwnLink().IsFollowable();
}

CTreePageStruct* CTreePageStruct::FirstShownFrom(CTreePageStruct* node)
{
    // Moves only along siblings, never down, so the result is node itself, a later sibling of it,
    // or null.
    while (node != nullptr && !IsShown(*node))
        node = node->m_next;
    return node;
}

CTreePageStruct* CTreePageStruct::GetFirstShownChild(const CTreePageStruct& node)
{
    return FirstShownFrom(node.m_firstChild);
}

CTreePageStruct* CTreePageStruct::GetNextShownSibling(const CTreePageStruct& node)
{
    return FirstShownFrom(node.m_next);
}

int32_t CTreePageStruct::CountDescendants(const CTreePageStruct& node)
{
    return CountBelow(
        node, [](const CTreePageStruct& n) { return n.m_firstChild; },
        [](const CTreePageStruct& n) { return n.m_next; });
}

int32_t CTreePageStruct::CountShownDescendants(const CTreePageStruct& node)
{
    // Unshown nodes are never visited, so the whole subtree under an unshown node is left out of
    // the count, even when some of it would be shown.
    return CountBelow(node, &GetFirstShownChild, &GetNextShownSibling);
}

int CTreePageStruct::ForEachPage(const std::function<int(CPage&)>& function)
{
    // Unlike the counts, this walk includes this node itself. Nodes without a page are skipped,
    // and the result is the value of the last call, or 0 when no call was made.
    int result = 0;
    auto child = [](const CTreePageStruct& n) -> const CTreePageStruct* { return n.m_firstChild; };
    auto sibling = [](const CTreePageStruct& n) -> const CTreePageStruct* { return n.m_next; };
    for (const CTreePageStruct* node = this; node != nullptr; node = NextInWalk(node, *this, child, sibling))
        if (node->m_page != nullptr)
            result = function(*node->m_page);
    return result;
}

void CTreePageStruct::RemoveChildrenForLink(const CLink& link)
{
    CTreePageStruct* child = m_firstChild;
    while (child != nullptr) {
        // The next sibling is saved first because Unlink clears the child's next link.
        CTreePageStruct* next = child->m_next;
        if (child->m_page != nullptr && CLink::IsSameUrl(child->m_page->GetOwnLink(), link))
            Unlink(*child);
        child = next;
    }
}

void CTreePageStruct::UnlinkChildren()
{
    // Each Unlink moves m_firstChild on to the next child, so the loop ends once every child is
    // detached; each detached child keeps its own subtree.
    while (m_firstChild != nullptr)
        Unlink(*m_firstChild);
}
