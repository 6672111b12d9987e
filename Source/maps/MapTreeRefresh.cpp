// Building the map tree from the links: folder parents, the breadth-first walk from a page and
// the fallback for pages the walk does not reach.
#include <unordered_map>
#include <vector>

#include "crawl/Link.h"
#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "maps/MapTree.h"
#include "platform/AsciiCase.h"

namespace {

// Addresses shorter than this hold no folder below the host.
constexpr size_t kMinFolderSlash = 10;

bool IsTreeLinkType(int32_t type)
{
    return type == LinkNormal || type == LinkFrame || type == LinkEmbedded || type == LinkUserPage ||
           type == LinkParsed || type == LinkTargetPage;
}

// The page vouches for the links on it: it is new (or read) and its own address exists.
bool IsTrustedPage(const CPage& page)
{
    return page.HasFlag(kPageNew) && page.GetOwnLink().HasFlag(kLinkTargetExists);
}

bool HasSingleIncomingLink(const CPage& page)
{
    return page.GetIncomingLinks().size() == 1;
}

} // namespace

// The steps of one refresh; the work list lives as long as the refresh.
class MapTreeBuilder {
public:
    explicit MapTreeBuilder(CTreePageStruct& start) : m_start(start) {}

    void Run()
    {
        CPage* startPage = m_start.m_page;
        if (startPage == nullptr)
            return;
        if (CSite* site = startPage->GetSite())
            for (const auto& page : site->GetPages())
                if (CTreePageStruct* node = GetPageNode(*page); node != nullptr &&
                                                               page->GetOwnLink().GetType() == LinkOwnPage)
                    node->m_folderParent = FindFolderParent(*node);

        m_work.assign(1, &m_start);
        // The list grows while it is walked: index, not iterators.
        for (size_t i = 0; i < m_work.size(); ++i) {
            CTreePageStruct* node = m_work[i];
            Expand(*node);
            if (!node->IsPlaced() && node->m_parent != nullptr)
                Append(*node, *node->m_parent);
        }
        m_start.m_placed = 1;

        if (CWeb* web = FindWeb())
            web->ForEachPage([this](CPage& page) { PlaceUnreached(page); });
        m_work.clear();
    }

private:
    // Puts node after parent's last child. Only this refresh adds children while it runs, so
    // each parent's last child is looked for once and then remembered.
    void Append(CTreePageStruct& node, CTreePageStruct& parent)
    {
        auto [last, added] = m_lastChild.try_emplace(&parent, nullptr);
        if (added)
            last->second = CTreePageStruct::GetLastChild(parent);
        CTreePageStruct::InsertAfter(node, last->second, parent);
        last->second = &node;
    }

    // One breadth-first step: the pages this node's links reach first become its children.
    void Expand(CTreePageStruct& node)
    {
        CPage& page = *node.m_page;
        page.SetFlag(kPageVisited, true);
        bool trusted = IsTrustedPage(page);
        for (const auto& link : page.GetOutgoingLinks()) {
            if (link->HasFlag(kLinkNoMap))
                continue;
            int32_t relation = link->GetRelation();
            if (relation != RelationInside && relation != RelationOutside)
                continue;
            CPage* target = link->GetTargetPage();
            if (target == nullptr || target->HasFlag(kPageVisited))
                continue;
            if (!trusted && !HasSingleIncomingLink(*target))
                continue;
            CTreePageStruct* targetNode = GetPageNode(*target);
            if (targetNode == nullptr || !IsTreeLinkType(link->GetType()))
                continue;
            if (targetNode->m_folderParent != nullptr && targetNode->m_folderParent != &node)
                continue;
            if (targetNode->m_parent == nullptr)
                targetNode->SetParentNode(&node);
            m_work.push_back(targetNode);
            target->SetFlag(kPageVisited, true);
        }
    }

    // A page the walk did not reach hangs under the page its own link was found on.
    void PlaceUnreached(CPage& page)
    {
        CTreePageStruct* node = GetPageNode(page);
        if (node == nullptr || node->IsPlaced())
            return;
        const CLink& own = page.GetOwnLink();
        CPage* foundOn = own.GetOwnerPage();
        CTreePageStruct* parent = foundOn != nullptr ? GetPageNode(*foundOn) : nullptr;
        if (parent == nullptr || own.HasFlag(kLinkNoMap))
            return;
        // Found-on pages can form a loop (a document says so): a node never goes below itself.
        if (node->m_firstChild != nullptr || parent == node)
            for (const CTreePageStruct* above = parent; above != nullptr; above = above->m_parent)
                if (above == node)
                    return;
        Append(*node, *parent);
    }

    // The node of the page that stands for this page's folder, when one links to it.
    static CTreePageStruct* FindFolderParent(const CTreePageStruct& node)
    {
        const CPage& page = *node.m_page;
        const CLink& own = page.GetOwnLink();
        std::string text = own.GetAbsoluteUrl().str();
        if (text.find('?') != std::string::npos)
            return nullptr;
        std::string extension = GetDottedExtension(own);
        CTreePageStruct* found = nullptr;
        int32_t tries = 0;
        while (page.GetDepth() > 0 && found == nullptr) {
            size_t slash = text.rfind('/');
            if (slash == std::string::npos || slash < kMinFolderSlash)
                break;
            text.resize(slash + 1);
            found = FindFolderPage(node, text);
            if (found == nullptr) {
                text.resize(slash);
                found = FindFolderPage(node, text);
            }
            if (found == nullptr) {
                text += extension;
                found = FindFolderPage(node, text);
            }
            if (++tries >= page.GetDepth())
                break;
        }
        return found;
    }

    // The node of the page the web knows at address when it links to this node's page, else of
    // the first page linking to it whose address lies below address; null when neither.
    static CTreePageStruct* FindFolderPage(const CTreePageStruct& node, const std::string& address)
    {
        CPage* page = node.m_page;
        CLink probe(LinkNormal, address, nullptr);
        CLink* knownLink = probe.FindKnownLink();
        CPage* known = knownLink != nullptr ? knownLink->GetTargetPage() : nullptr;
        CSite* site = page->GetSite();
        if (known == nullptr || known == page || (site != nullptr && known == site->GetFirstPage()))
            return nullptr;
        CPage* candidate = nullptr;
        bool knownLinks = false;
        for (const CLink* incoming : page->GetIncomingLinks()) {
            CPage* from = incoming->GetOwnerPage();
            if (from == nullptr)
                continue;
            if (from->GetIncomingLinks().empty() && from->GetDepth() != 1)
                continue;
            const CLink& fromLink = from->GetOwnLink();
            int32_t relation = fromLink.GetRelation();
            if (fromLink.HasFlag(kLinkNoMap) || fromLink.GetType() != LinkOwnPage ||
                (relation != RelationStart && relation != RelationInside && relation != RelationOutside))
                continue;
            if (!IsTrustedPage(*from) && !HasSingleIncomingLink(*page))
                continue;
            if (from == known) {
                knownLinks = true;
                break;
            }
            if (candidate == nullptr && from != page && StartsWithNoCase(from->GetUrl().view(), address))
                candidate = from;
        }
        if (knownLinks)
            return GetPageNode(*known);
        return candidate != nullptr ? GetPageNode(*candidate) : nullptr;
    }

    CTreePageStruct& m_start;
    std::vector<CTreePageStruct*> m_work;
    std::unordered_map<const CTreePageStruct*, CTreePageStruct*> m_lastChild;
};

void CTreePageStruct::Refresh(int /*mode*/)
{
    MapTreeBuilder(*this).Run();
}
