// The map tree: how it is built from the links (tables of "page: links"), how updates keep it,
// the node operations, the shown walk, and walks and checks over very deep trees.
#include <gtest/gtest.h>

#include <sstream>

#include "SiteMapTestSupport.h"

using namespace map_test;

namespace {

constexpr char kRoot[] = "http://t.test";

class MapTreeTest : public MapTest {
protected:
    // Builds the check of lines "page: link link ..." (paths on the test host; "/" is the start
    // page); a link ending in "!" is marked nomap. Pages listed in untrusted vouch for no link.
    void BuildSite(const std::vector<std::string>& lines, const std::vector<std::string>& untrusted = {})
    {
        Start(std::string(kRoot) + "/");
        for (const std::string& line : lines) {
            std::istringstream words(line);
            std::string pageName;
            words >> pageName;
            pageName.pop_back(); // the ':'
            CPage* page = PageAt(kRoot + pageName);
            ASSERT_NE(page, nullptr) << pageName;
            std::string target;
            while (words >> target) {
                bool nomap = target.back() == '!';
                if (nomap)
                    target.pop_back();
                auto link = std::make_unique<CLink>(LinkNormal, target.starts_with('/') ? kRoot + target : target, page);
                link->SetFlag(kLinkNoMap, nomap);
                page->AddLink(std::move(link));
            }
        }
        for (const std::string& name : untrusted)
            PageAt(kRoot + name)->SetFlag(kPageNew, false);
    }

    // Every node below the start page's, shown or not, one line each: its level in blanks and its
    // path.
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> lines;
        std::vector<std::pair<const CTreePageStruct*, size_t>> stack;
        if (const CTreePageStruct* root = GetRootPageNode(GetWeb()))
            stack.emplace_back(root, 0);
        while (!stack.empty()) {
            auto [node, level] = stack.back();
            stack.pop_back();
            lines.push_back(std::string(level, ' ') + node->GetPage()->GetUrl().str().substr(sizeof(kRoot) - 1));
            std::vector<const CTreePageStruct*> children;
            for (const CTreePageStruct* child = node->GetFirstChild(); child != nullptr; child = child->GetNext())
                children.push_back(child);
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                stack.emplace_back(*it, level + 1);
        }
        return lines;
    }

    CTreePageStruct& Node(const std::string& path) { return *GetPageNode(*PageAt(kRoot + path)); }
};

} // namespace

TEST_F(MapTreeTest, TheTreeTheLinksMake)
{
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> untrusted;
        std::vector<std::string> tree;
    } cases[] = {
        {"breadth first: a page takes what it links to before the pages below its siblings",
         {"/: /a.html /b.html", "/a.html: /x.html #top", "/b.html: /y.html", "/x.html: /y.html"},
         {},
         {"/", " /a.html", "  /x.html", " /b.html", "  /y.html"}},
        {"the folder's page is preferred over a sibling that links first",
         {"/: /x.html /dir/", "/x.html: /dir/p.html", "/dir/: /dir/p.html"},
         {},
         {"/", " /x.html", " /dir/", "  /dir/p.html"}},
        {"an address with a query has no folder page",
         {"/: /x.html /dir/", "/x.html: /dir/p.php?q=1", "/dir/: /dir/p.php?q=1"},
         {},
         {"/", " /x.html", "  /dir/p.php?q=1", " /dir/"}},
        {"a page linked twice waits for a page that vouches for its links",
         {"/: /a.html /b.html", "/a.html: /c.html", "/b.html: /c.html"},
         {"/a.html"},
         {"/", " /a.html", " /b.html", "  /c.html"}},
        {"without one it hangs under the page it was found on; a nomap page stays off",
         {"/: /a.html /b.html /n.html!", "/a.html: /c.html", "/b.html: /c.html"},
         {"/a.html", "/b.html"},
         {"/", " /a.html", "  /c.html", " /b.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Web().Clear();
        BuildSite(c.lines, c.untrusted);
        BuildTree();
        EXPECT_EQ(Tree(), c.tree);
    }
    EXPECT_FALSE(Node("/n.html").IsPlaced());
}

TEST_F(MapTreeTest, AnUpdateKeepsWhatWasPlaced)
{
    BuildSite({"/: /a.html /b.html", "/a.html: /c.html"});
    BuildTree();
    // The user moved c below b; an update then finds a new page on a.
    CTreePageStruct::Unlink(Node("/c.html"));
    CTreePageStruct::InsertAfter(Node("/c.html"), nullptr, Node("/b.html"));
    Found(PageAt(std::string(kRoot) + "/a.html"), std::string(kRoot) + "/d.html");
    Web().SetTreeRoot(nullptr);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"/", " /a.html", "  /d.html", " /b.html", "  /c.html"}));
}

TEST_F(MapTreeTest, NodeOperations)
{
    BuildSite({"/: /a.html /b.html /c.html", "/a.html: /a1.html /a2.html"});
    BuildTree();
    ASSERT_EQ(Tree(), (std::vector<std::string>{"/", " /a.html", "  /a1.html", "  /a2.html", " /b.html", " /c.html"}));

    // A first child leaves with its children; its sibling becomes the first child.
    CTreePageStruct::Unlink(Node("/a.html"));
    EXPECT_EQ(Node("/").GetFirstChild(), &Node("/b.html"));
    EXPECT_EQ(Node("/b.html").GetPrevious(), nullptr);
    EXPECT_FALSE(Node("/a.html").IsPlaced());
    EXPECT_EQ(Node("/a.html").GetParent(), nullptr);
    EXPECT_EQ(CTreePageStruct::CountDescendants(Node("/a.html")), 2);

    // Back in after b, and the last child found again.
    CTreePageStruct::InsertAfter(Node("/a.html"), &Node("/b.html"), Node("/"));
    EXPECT_EQ(Tree(), (std::vector<std::string>{"/", " /b.html", " /a.html", "  /a1.html", "  /a2.html", " /c.html"}));
    EXPECT_EQ(CTreePageStruct::GetLastChild(Node("/")), &Node("/c.html"));
    EXPECT_EQ(CTreePageStruct::GetLastChild(Node("/c.html")), nullptr);

    // A link the page loses takes the child it reached with it; other children stay.
    CPage* a = PageAt(std::string(kRoot) + "/a.html");
    a->RemoveLink(a->GetOutgoingLinks()[0].get());
    EXPECT_EQ(Tree(), (std::vector<std::string>{"/", " /b.html", " /a.html", "  /a2.html", " /c.html"}));
    EXPECT_FALSE(Node("/a1.html").IsPlaced());

    // Pages off the map are skipped by the shown walk and its count.
    PageAt(std::string(kRoot) + "/b.html")->SetFlag(kPageOnMap, false);
    EXPECT_EQ(CTreePageStruct::GetFirstShownChild(Node("/")), &Node("/a.html"));
    EXPECT_EQ(CTreePageStruct::GetNextShownSibling(Node("/a.html")), &Node("/c.html"));
    EXPECT_EQ(CTreePageStruct::GetNextShownSibling(Node("/c.html")), nullptr);
    EXPECT_EQ(CTreePageStruct::CountShownDescendants(Node("/")), 3);
    EXPECT_EQ(CTreePageStruct::CountDescendants(Node("/")), 4);
    std::vector<std::string> visited;
    int last = Node("/").ForEachPage([&](CPage& page) {
        visited.push_back(page.GetUrl().str().substr(sizeof(kRoot) - 1));
        return page.GetPageId();
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"/", "/b.html", "/a.html", "/a2.html", "/c.html"}));
    EXPECT_EQ(last, PageAt(std::string(kRoot) + "/c.html")->GetPageId());

    Node("/a.html").UnlinkChildren();
    EXPECT_EQ(Node("/a.html").GetFirstChild(), nullptr);
    EXPECT_FALSE(Node("/a2.html").IsPlaced());
    EXPECT_EQ(GetDottedExtension(PageAt(std::string(kRoot) + "/a.html")->GetOwnLink()), ".html");
    EXPECT_EQ(GetDottedExtension(PageAt(std::string(kRoot) + "/")->GetOwnLink()), "");
}

TEST_F(MapTreeTest, WalksAndChecksOfAVeryDeepTree)
{
    // 100,000 nodes in one chain, each the only child of the one before.
    CPage* home = Start(std::string(kRoot) + "/");
    constexpr int kDepth = 100000;
    std::vector<std::unique_ptr<CTreePageStruct>> nodes;
    nodes.reserve(kDepth);
    for (int n = 0; n < kDepth; ++n) {
        nodes.push_back(std::make_unique<CTreePageStruct>(home));
        if (n > 0)
            CTreePageStruct::InsertAfter(*nodes[n], nullptr, *nodes[n - 1]);
    }
    EXPECT_EQ(CTreePageStruct::CountDescendants(*nodes[0]), kDepth - 1);
    EXPECT_EQ(CTreePageStruct::CountShownDescendants(*nodes[0]), kDepth - 1);
    int calls = 0;
    nodes[0]->ForEachPage([&calls](CPage&) { return ++calls; });
    EXPECT_EQ(calls, kDepth);
    EXPECT_EQ(CTreePageStruct::CountDescendants(*nodes[kDepth / 2]), kDepth / 2 - 1);
    nodes.clear();

    // A check of 10,000 pages whose tree the user made one chain: checked in one pass, saved and
    // opened with the chain whole.
    Web().Clear();
    home = Start(std::string(kRoot) + "/");
    constexpr int kPages = 10000;
    Prefs().maxPageCount = kPages;
    for (int n = 1; n < kPages; ++n)
        Found(home, std::string(kRoot) + "/p" + std::to_string(n) + ".html");
    BuildTree();
    CTreePageStruct* above = GetRootPageNode(Web());
    const auto& pages = Web().GetMainSite()->GetPages();
    ASSERT_EQ(pages.size(), size_t{kPages});
    for (int n = 1; n < kPages; ++n) {
        CTreePageStruct& node = *GetPageNode(*pages[n]);
        CTreePageStruct::Unlink(node);
        CTreePageStruct::InsertAfter(node, nullptr, *above);
        above = &node;
    }
    EXPECT_EQ(CTreePageStruct::CountDescendants(*GetRootPageNode(Web())), kPages - 1);
    EXPECT_TRUE(ValidateMapTree(Web()));
    std::string path = m_dir / "deep.qchk";
    ASSERT_EQ(SaveCurrent(path, kSaveDocument).code, 0u);
    // With its thumbnails folder in place, the open writes no pictures.
    std::filesystem::create_directories(m_dir.Path() / "deep/thumbnails");
    ASSERT_EQ(OpenPath(path).code, 0u);
    EXPECT_EQ(CTreePageStruct::CountShownDescendants(*GetRootPageNode(Web())), kPages - 1);
    EXPECT_EQ(Node("/p9999.html").GetParent(), &Node("/p9998.html"));
}
