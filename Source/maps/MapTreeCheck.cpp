// Validation of a map tree read from a document, and building the tree anew after damage.
//
// The nine pointers of a page node come from the file unchecked: a crafted document can make
// them point at nodes of no page, form cycles or chains a walk would follow forever. Every rule
// below is checked once per node, and the chains are followed with marks, so a check takes
// time linear in the number of nodes whatever the tree looks like.
#include <string>
#include <unordered_map>
#include <vector>

#include "crawl/Page.h"
#include "crawl/Site.h"
#include "crawl/Web.h"
#include "foundation/DebugLog.h"
#include "maps/MapTree.h"

class MapTreeChecker {
public:
    explicit MapTreeChecker(CWeb& web) : m_web(web) {}

    // The first rule a node breaks; "" when the tree is sound.
    std::string FindDamage()
    {
        for (const auto& site : m_web.GetSites()) {
            if (CSiteTreeNode* siteNode = site->GetTreeNode()) {
                auto* node = dynamic_cast<CTreeSiteStruct*>(siteNode);
                if (node == nullptr || node->GetSite() != site.get())
                    return "a site node names another site";
            }
            for (const auto& page : site->GetPages()) {
                if (page->GetTreeNode() == nullptr)
                    continue;
                CTreePageStruct* node = GetPageNode(*page);
                if (node == nullptr)
                    return "a page node of another class";
                m_marks.emplace(node, Mark::Unseen);
                m_owners.push_back({node, page.get()});
            }
        }
        for (const auto& [node, owner] : m_owners)
            if (std::string damage = CheckNode(*node, *owner); !damage.empty())
                return damage;
        if (HasLoop(&CTreePageStruct::m_parent))
            return "a parent chain runs in a loop";
        ResetMarks();
        if (HasLoop(&CTreePageStruct::m_next))
            return "a sibling chain runs in a loop";
        return {};
    }

    // Every node back to its owner, with every link empty.
    void ResetNodes()
    {
        for (const auto& site : m_web.GetSites()) {
            if (auto* node = dynamic_cast<CTreeSiteStruct*>(site->GetTreeNode()))
                node->SetSite(site.get());
            for (const auto& page : site->GetPages())
                if (CTreePageStruct* node = GetPageNode(*page))
                    node->Reset(page.get());
        }
    }

private:
    enum class Mark { Unseen, Open, Done };
    using Link = CTreePageStruct* CTreePageStruct::*;

    bool IsNode(const CTreePageStruct* node) const { return node == nullptr || m_marks.count(node) != 0; }

    static bool PageAgrees(const CTreePageStruct* node, const CPage* page)
    {
        return page == (node != nullptr ? node->m_page : nullptr);
    }

    std::string CheckNode(const CTreePageStruct& node, const CPage& owner) const
    {
        if (node.m_page != &owner)
            return "a node stands for another page";
        if (!IsNode(node.m_parent) || !IsNode(node.m_next) || !IsNode(node.m_previous) || !IsNode(node.m_firstChild))
            return "a link names a node of no page";
        if (!PageAgrees(node.m_parent, node.m_parentPage) || !PageAgrees(node.m_next, node.m_nextPage) ||
            !PageAgrees(node.m_previous, node.m_previousPage) || !PageAgrees(node.m_firstChild, node.m_firstChildPage))
            return "a page pointer disagrees with its node";
        if ((node.m_next != nullptr && node.m_next->m_previous != &node) ||
            (node.m_previous != nullptr && node.m_previous->m_next != &node))
            return "a sibling does not point back";
        if (node.m_firstChild != nullptr &&
            (node.m_firstChild->m_parent != &node || node.m_firstChild->m_previous != nullptr))
            return "a first child has another parent or a previous sibling";
        if ((node.m_next != nullptr && node.m_next->m_parent != node.m_parent) ||
            (node.m_previous != nullptr && node.m_previous->m_parent != node.m_parent))
            return "siblings have different parents";
        // Unlinking a first child hands its parent the next one: the parent must agree.
        if (node.m_parent != nullptr && node.m_previous == nullptr && node.m_parent->m_firstChild != &node)
            return "a first sibling is not its parent's first child";
        return {};
    }

    void ResetMarks()
    {
        for (auto& [node, mark] : m_marks)
            mark = Mark::Unseen;
    }

    // Whether following link from any node comes back to a node of the same chain. Each node is
    // followed once: a chain stops at a node whose chain is known to end.
    bool HasLoop(Link link)
    {
        std::vector<const CTreePageStruct*> chain;
        for (const auto& [start, owner] : m_owners) {
            chain.clear();
            const CTreePageStruct* node = start;
            while (node != nullptr) {
                Mark& mark = m_marks[node];
                if (mark == Mark::Done)
                    break;
                if (mark == Mark::Open)
                    return true;
                mark = Mark::Open;
                chain.push_back(node);
                node = node->*link;
            }
            for (const CTreePageStruct* done : chain)
                m_marks[done] = Mark::Done;
        }
        return false;
    }

    CWeb& m_web;
    std::unordered_map<const CTreePageStruct*, Mark> m_marks;
    std::vector<std::pair<CTreePageStruct*, CPage*>> m_owners;
};

bool ValidateMapTree(CWeb& web)
{
    MapTreeChecker checker(web);
    std::string damage = checker.FindDamage();
    if (damage.empty())
        return true;
    LogPrintf(LOG_ERRORS, "ValidateMapTree: %s; the tree is built anew\n", damage.c_str());
    checker.ResetNodes();
    return false;
}

void RebuildMapTree(CWeb& web)
{
    for (const auto& site : web.GetSites())
        site->ClearVisitedFlags();
    CSite* main = web.GetMainSite();
    bool complete = dynamic_cast<CTreeWebStruct*>(web.GetTreeRoot()) != nullptr && main != nullptr &&
                    dynamic_cast<CTreeSiteStruct*>(main->GetTreeNode()) != nullptr;
    // Without a root or the main site's node every node is made afresh; otherwise the nodes
    // that exist are kept and the missing ones made, as an update does.
    web.SetTreeRoot(complete ? nullptr : std::make_unique<CTreeWebStruct>(web));
}
