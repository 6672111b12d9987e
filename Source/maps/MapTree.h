// The map tree: one node for the web, one per site and one per page, each page node linked to
// its parent, its siblings and its first child. A site's links form a graph; the tree that the
// maps, the site XML and the tree pane show is made from it by a breadth-first walk from the
// main site's first page that prefers the page standing for a page's folder as a parent; pages
// the walk does not reach hang under the page their link was found on.
//
// The model owns the nodes (the web its root, each site and each page its own) and saves them
// with the check. A node's links are borrowed pointers into nodes of other pages, so a document
// is validated after reading (ValidateMapTree) before any walk trusts them, and every walk here
// is iterative: deep or damaged trees never exhaust the stack.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crawl/TreeNodes.h"
#include "foundation/PersistentClassTable.h"

class CLink;
struct UserPageDraft;
class CPage;
class CSite;
class CWeb;
class CTreeSiteStruct;
class CTreePageStruct;

class CTreeWebStruct : public CWebTreeNode {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CTreeWebStruct").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CTreeWebStruct").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CTreeWebStruct").standalone;

    explicit CTreeWebStruct(CWeb& web) : m_web(&web) {}
    // For reading: bound to the process web.
    CTreeWebStruct();
    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CTreeWebStruct>(); }

    // Refreshes the tree from the main site's first page (when it has a node).
    void Refresh(int mode) override;
    std::unique_ptr<CSiteTreeNode> MakeSiteNode(CSite& site) override;
    CWeb* GetWeb() const { return m_web; }

    // The record is the web as a reference. A node is always bound to the process web: format-1
    // documents hold the reference inline, so it is read (it must name a web) and not used.
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    // Bound to the process web.
    bool IsValid() const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

private:
    CWeb* m_web;
};

class CTreeSiteStruct : public CSiteTreeNode {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CTreeSiteStruct").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CTreeSiteStruct").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CTreeSiteStruct").standalone;

    explicit CTreeSiteStruct(CSite* site = nullptr) : m_site(site) {}
    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CTreeSiteStruct>(); }

    // Refreshes the tree from the site's first page (when it has a node).
    void Refresh(int mode);
    // A node over the page with every link empty, not placed.
    std::unique_ptr<CPageTreeNode> MakePageNode(CPage& page) override;
    CSite* GetSite() const { return m_site; }
    void SetSite(CSite* site) { m_site = site; }

    // The record is the site as a reference.
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

private:
    CSite* m_site;
};

class CTreePageStruct : public CPageTreeNode {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CTreePageStruct").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CTreePageStruct").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CTreePageStruct").standalone;

    explicit CTreePageStruct(CPage* page = nullptr) : m_page(page) {}
    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CTreePageStruct>(); }

    // Builds the tree below this node: folder parents for the site's pages, the breadth-first
    // walk over the links, then every page the walk missed under the page its link was found
    // on. Nodes placed before keep their places (an update). mode is not used.
    void Refresh(int mode);
    // Calls function with this node's page, then with every page below in tree order; returns
    // the last result.
    int ForEachPage(const std::function<int(CPage&)>& function);
    // Unlinks every child whose page's own link names the same address as link.
    void RemoveChildrenForLink(const CLink& link);
    void UnlinkChildren();
    bool IsPlaced() const { return m_placed != 0; }
    // The node's page leaves the model's links: its children reached by link go.
    void OnLinkRemoved(CLink& link) override { RemoveChildrenForLink(link); }

    CPage* GetPage() const { return m_page; }
    CTreePageStruct* GetParent() const { return m_parent; }
    CTreePageStruct* GetNext() const { return m_next; }
    CTreePageStruct* GetPrevious() const { return m_previous; }
    CTreePageStruct* GetFirstChild() const { return m_firstChild; }
    CTreePageStruct* GetFolderParent() const { return m_folderParent; }

    // Puts node under parent after sibling (first when sibling is null) and marks it placed.
    static void InsertAfter(CTreePageStruct& node, CTreePageStruct* sibling, CTreePageStruct& parent);
    // Takes node out of its parent and siblings; its children stay with it.
    static void Unlink(CTreePageStruct& node);
    static CTreePageStruct* GetLastChild(const CTreePageStruct& node);
    // Shown: the page's on-map flag is set and its own link can be followed.
    static bool IsShown(const CTreePageStruct& node);
    static CTreePageStruct* GetFirstShownChild(const CTreePageStruct& node);
    static CTreePageStruct* GetNextShownSibling(const CTreePageStruct& node);
    static int32_t CountDescendants(const CTreePageStruct& node);
    static int32_t CountShownDescendants(const CTreePageStruct& node);

    // Back to a node over page with every link empty, not placed (after damage was found).
    void Reset(CPage* page);

    // The nine pointers as references; placed is set after reading when a node link is.
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

private:
    friend class MapTreeBuilder;
    friend class MapTreeChecker;

    // node or the first shown sibling after it; null when none.
    static CTreePageStruct* FirstShownFrom(CTreePageStruct* node);
    void SetParentNode(CTreePageStruct* parent);
    void SetNextNode(CTreePageStruct* next);
    void SetPreviousNode(CTreePageStruct* previous);
    void SetFirstChildNode(CTreePageStruct* child);

    CPage* m_page = nullptr;
    CPage* m_parentPage = nullptr;
    CPage* m_nextPage = nullptr;
    CPage* m_previousPage = nullptr;
    CPage* m_firstChildPage = nullptr;
    CTreePageStruct* m_parent = nullptr;
    CTreePageStruct* m_next = nullptr;
    CTreePageStruct* m_previous = nullptr;
    CTreePageStruct* m_firstChild = nullptr;
    uint8_t m_placed = 0;
    // During a refresh: the node preferred as parent.
    CTreePageStruct* m_folderParent = nullptr;
};

// The node of a page; null when it has none (or one of another class).
CTreePageStruct* GetPageNode(const CPage& page);
// The node of the main site's first page of web; null when none.
CTreePageStruct* GetRootPageNode(const CWeb& web);

// Whether a page the user makes under owner can join the tree: the web has a main site with its
// node and owner has a node.
bool CanAddUserPage(const CWeb& web, const CPage& owner);
// Takes a page the user made under its link's owner page into the check and the tree: the main
// site takes the page (CSite::AddUserPage), the site's pages get their missing nodes and the
// page's node becomes the owner's last child. Null, the draft dropped and the model unchanged,
// when CanAddUserPage does not hold.
CTreePageStruct* AddUserPage(CWeb& web, UserPageDraft draft);

// "." and the link's file extension, or "" when it has none.
std::string GetDottedExtension(const CLink& link);

// Checks the tree of a web just read: each node belongs to its page, every link is empty or
// names a node of this web's pages whose page pointer agrees, links point back, siblings share
// their parent, no parent or sibling chain repeats, and each site node names its site. On the
// first failure it logs it, empties every node (their pages and sites are set to their owners)
// and returns false. Takes time linear in the number of nodes.
bool ValidateMapTree(CWeb& web);
// Builds the tree of web again: fresh nodes where missing, every node placed anew.
void RebuildMapTree(CWeb& web);
