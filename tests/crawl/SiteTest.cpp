// Sites: domain keys, the scope test, page admission with its limits and issues, the page order
// and robots.txt use; the web's admission of links.
#include <gtest/gtest.h>

#include "ModelTestSupport.h"
#include "foundation/MiscUtil.h"

using namespace model_test;

namespace {

class SiteTest : public ModelTest {};

} // namespace

TEST_F(SiteTest, DomainKeys)
{
    struct Case {
        const char* host;
        const char* key;
    } cases[] = {
        {"www.name.com", "name.com"},
        {"www.name.co.uk", "name.co.uk"},
        {"www.name.de", "name.de"},
        {"name.com", "name.com"},
        {"127.0.0.1", "127.0.0.1"},
        {"www.qtest.localhost", "localhost"},
        {"www.ab.COM", "www.ab.COM"},
        {"www.ab.com", "ab.com"},
        {"a.b.c.name.org", "name.org"},
        {"www.name.aero", "name.aero"},
        {"host", "host"},
        {"", ""},
    };
    // The host is streamed into the failure message so that a broken row names itself.
    for (const Case& c : cases)
        EXPECT_EQ(GetDomainKey(c.host), c.key) << c.host;
    EXPECT_TRUE(IsSameDomain("www.name.com", "shop.NAME.com"));
    EXPECT_FALSE(IsSameDomain("www.name.com", "www.other.com"));
    EXPECT_FALSE(IsSameDomain("", ""));
}

TEST_F(SiteTest, ScopeByHostDomainListAndFolder)
{
    // Each row builds a site from start and asks whether url lies in it. subDomains drives
    // visitSubDomains and dirPaths drives useDirPaths, so one table covers host, sub-domain,
    // listed-host and folder scoping.
    struct Case {
        const char* start;
        const char* url;
        bool subDomains;
        bool dirPaths;
        bool inSite;
    } cases[] = {
        {"http://www.name.com/", "http://www.name.com/a.html", false, false, true},
        {"http://www.name.com/", "http://WWW.NAME.COM/a.html", false, false, true},
        {"http://www.name.com/", "https://www.name.com:8443/a.html", false, false, true},
        {"http://www.name.com/", "http://shop.name.com/a.html", false, false, false},
        {"http://www.name.com/", "http://shop.name.com/a.html", true, false, true},
        {"http://www.name.com/", "http://www.other.com/a.html", true, false, false},
        {"http://www.name.com/", "http://listed.test/a.html", false, false, true},
        {"http://www.name.com/", "http://addressed.test/a.html", false, false, true},
        {"http://www.name.com/", "mailto:x@www.name.com", false, false, false},
        {"http://h.test/docs/start.html", "http://h.test/docs/a.html", false, true, true},
        {"http://h.test/docs/start.html", "http://h.test/DOCS/sub/b.html", false, true, true},
        {"http://h.test/docs/start.html", "http://h.test/docs", false, true, true},
        {"http://h.test/docs/start.html", "http://h.test/docs2/b.html", false, true, false},
        {"http://h.test/docs/start.html", "http://h.test/other/b.html", false, true, false},
        {"http://h.test/docs/start.html", "http://h.test/other/b.html", false, false, true},
        {"file:///srv/site/index.html", "file:///srv/site/a.html", false, false, true},
        {"file:///srv/site/index.html", "file:///elsewhere/a.html", false, false, true},
        {"file:///srv/site/index.html", "file:///elsewhere/a.html", false, true, false},
    };
    // One entry is a bare host and one a full address. The rows for those hosts pass with both
    // flags off, so either form puts a host in the site.
    Prefs().subsiteUrlList.SetItems({"listed.test", "http://addressed.test/"});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.url);
        // With both flags off, scheme, port and host letter case do not matter, and a mailto link
        // never counts. With useDirPaths on, a URL must sit in the start page's folder: "docs2"
        // fails, while "DOCS/sub" and the bare "docs" pass. The same folder rule holds for file
        // URLs.
        Prefs().visitSubDomains = c.subDomains ? 1 : 0;
        Prefs().useDirPaths = c.dirPaths ? 1 : 0;
        CSite site(CLink(LinkNormal, c.start, nullptr));
        EXPECT_EQ(CLink(LinkNormal, c.url, nullptr).IsInSite(site), c.inSite);
    }
}

TEST_F(SiteTest, UserCreatedPagesBelongToTheMainSiteOnly)
{
    // Start makes the main site from this address and returns its first page.
    Start("http://h.test/");
    CSite other(CLink(LinkNormal, "http://other.test/", nullptr));
    // A LinkUserPage link with an empty address counts as inside the main site only.
    CLink user(LinkUserPage, "", nullptr);
    EXPECT_TRUE(user.IsInSite(*Web().GetMainSite()));
    EXPECT_FALSE(user.IsInSite(other));
    // Adding the user link makes a page with status HttpUserCreated, a fixed status text, and the
    // main site as its site.
    CPage* page = Web().AddLink(&user);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetStatus(), HttpUserCreated);
    EXPECT_EQ(page->GetHeaders().statusText, "User created page");
    EXPECT_EQ(page->GetSite(), Web().GetMainSite());
    // The page keeps a pointer to the link; it leaves the page before it goes.
    page->GetIncomingLinks().clear();
}

TEST_F(SiteTest, BlockedAndExcludedLinksRaiseIssuesOnTheirPage)
{
    Prefs().blockedUrlList.SetItems({"http://h.test/private/*"});
    // A link under "/secret/" is later refused under the robots.txt rule, so these paths feed the
    // robots.txt answer that the main site reads during Start.
    m_robotsPaths = {"/secret/"};
    CPage* start = Start("http://h.test/");
    // The preference pattern loaded here is what refuses "private/x.html" below.
    Web().LoadBlockedPatterns();
    ASSERT_NE(start, nullptr);
    // Exactly one robots.txt request is made when the main site starts, and it goes to the host
    // root.
    EXPECT_EQ(m_robotsRequests, std::vector<std::string>{"http://h.test/robots.txt"});

    // The last two arguments of Found are the line and column that the raised issue records, here
    // 3 and 7.
    EXPECT_EQ(Found(start, "private/x.html", LinkNormal, 3, 7), nullptr);
    EXPECT_EQ(Found(start, "secret/y.html", LinkNormal, 4, 9), nullptr);
    // Issues are kept in the order raised, each with the rule that refused the link.
    ASSERT_EQ(m_issues.size(), 2u);
    EXPECT_EQ(m_issues[0].rule, "ErrCrawlBlockedByPrefs");
    EXPECT_EQ(m_issues[0].page, start);
    EXPECT_EQ(m_issues[0].line, 3);
    EXPECT_EQ(m_issues[0].column, 7);
    EXPECT_EQ(m_issues[1].rule, "ErrCrawlBlockedByRobotsTxt");
    EXPECT_EQ(m_issues[1].line, 4);
    EXPECT_EQ(m_issues[1].column, 9);

    // Without an owner page nothing is raised.
    CLink ownerless(LinkNormal, "http://h.test/private/z.html", nullptr);
    // A link with no owner page is still refused but raises no issue, and it adds no page, so the
    // start page stays the only one.
    EXPECT_EQ(Web().AddLink(&ownerless), nullptr);
    EXPECT_EQ(m_issues.size(), 2u);
    EXPECT_EQ(Web().CountPages(), 1);
}

// A CGI folder is only blocked once ignoreCgiScripts is set. "Scripts" with a capital S is then
// blocked too, so the folder test ignores case. A null link is never blocked.
TEST_F(SiteTest, CgiFoldersAreBlockedWithoutCase)
{
    CPage* start = Start("http://h.test/");
    ASSERT_NE(start, nullptr);
    CLink scripts(LinkNormal, "http://h.test/Scripts/run.pl", nullptr);
    CLink cgi(LinkNormal, "http://h.test/cgi-bin/x", nullptr);
    EXPECT_FALSE(Web().IsBlocked(&scripts));
    Prefs().ignoreCgiScripts = 1;
    EXPECT_TRUE(Web().IsBlocked(&scripts));
    EXPECT_TRUE(Web().IsBlocked(&cgi));
    EXPECT_FALSE(Web().IsBlocked(nullptr));
}

TEST_F(SiteTest, KnownAddressesShareOnePage)
{
    CPage* start = Start("http://h.test/");
    CPage* first = Found(start, "a.html");
    ASSERT_NE(first, nullptr);
    // An upper-case host and a fragment still resolve to the page made for "a.html", so no second
    // page appears.
    EXPECT_EQ(Found(start, "http://H.TEST/a.html#part"), first);
    // A bare fragment resolves to the page it was found on.
    EXPECT_EQ(Found(start, "#top"), start);
    EXPECT_EQ(Web().CountPages(), 2);
    EXPECT_EQ(first->GetIncomingLinks().size(), 2u);
    // The start page has depth 1, so a page one link away has depth 2.
    EXPECT_EQ(first->GetDepth(), 2);
    EXPECT_EQ(start->GetIncomingLinks().size(), 2u); // the start link and "#top"
    EXPECT_EQ(start->GetPageId(), 1);
    EXPECT_EQ(first->GetPageId(), 2);
    EXPECT_EQ(Web().GetPagesCreated(), 2);
    // Four links were added: the start link, "a.html", the absolute form and "#top". Only two
    // pages were created, with ids 1 and 2 in creation order.
    EXPECT_EQ(Web().GetLinksAdded(), 4);
}

// Each row clears the web, sets the depth limit, starts with a traverse kind and follows links two
// steps out. TraverseSinglePage keeps only the start page. TraversePageAndLinks keeps the start
// page's links but not theirs, even with a limit of 0. With TraverseFull, limit 1 stops after
// "a.html" and limit 2 reaches "b.html".
TEST_F(SiteTest, DepthLimitsByTraverseKind)
{
    struct Case {
        int32_t kind;
        int32_t limit;
        int expectedPages; // start, its links, their links
    } cases[] = {
        {TraverseSinglePage, 0, 1},
        {TraversePageAndLinks, 0, 2},
        {TraverseFull, 1, 2},
        {TraverseFull, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Web().Clear();
        Web().SetDepthLimit(c.limit);
        CPage* start = Start("http://h.test/", ScopeMap, c.kind);
        ASSERT_NE(start, nullptr);
        // Found returns null for a refused page, so "b.html" is only looked for from an admitted
        // second page.
        CPage* second = Found(start, "a.html");
        if (second != nullptr)
            Found(second, "b.html");
        EXPECT_EQ(Web().CountPages(), c.expectedPages);
        Web().SetTraverseKind(TraverseNone);
    }
}

TEST_F(SiteTest, ExternalSitesByScope)
{
    Prefs().maxExternalPageCount = 4;
    CPage* start = Start("http://h.test/", ScopeMap);
    // In ScopeMap an external link makes a site record for its host but no page.
    EXPECT_EQ(Found(start, "http://ext.test/1.html"), nullptr);
    ASSERT_EQ(Web().GetSites().size(), 2u); // the site exists, without pages
    EXPECT_TRUE(Web().GetSites()[1]->GetPages().empty());
    EXPECT_EQ(m_robotsRequests.size(), 1u); // only the main site reads robots.txt

    Web().Clear();
    // In ScopeCheck, external pages are admitted up to maxExternalPageCount. With a limit of 4,
    // links 1 to 4 get pages and the fifth is refused.
    start = Start("http://h.test/", ScopeCheck);
    std::vector<CPage*> external;
    for (int i = 1; i <= 5; ++i)
        external.push_back(Found(start, "http://ext.test/" + std::to_string(i) + ".html"));
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(external[i], nullptr) << i;
    EXPECT_EQ(external[4], nullptr);
    // The start page took id 1, so external pages 0 to 3 take ids 2 to 5.
    EXPECT_EQ(external[3]->GetPageId(), 5); // ids come from the main site's counter
    EXPECT_EQ(external[0]->GetOwnLink().GetRelation(), RelationOutside);
    // A link found on a page of another site makes a page only in the main site.
    EXPECT_EQ(Found(external[0], "http://other.test/6.html"), nullptr);
    EXPECT_NE(Found(external[0], "http://h.test/new.html"), nullptr);
    // Six pages remain: the start page, four external pages and "new.html".
    EXPECT_EQ(Web().CountPages(), 6);
}

// With maxPageCount 2, the start page and "a.html" fill the limit and "b.html" is refused. A
// further link to the known "a.html" still resolves to its page and is added to that page's
// incoming links, and no page is created for it.
TEST_F(SiteTest, PageLimitLeavesKnownAddressesTheirPage)
{
    Prefs().maxPageCount = 2;
    CPage* start = Start("http://h.test/");
    CPage* a = Found(start, "a.html");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Found(start, "b.html"), nullptr);
    // A page linking to itself gets itself as the target.
    EXPECT_EQ(Found(a, "a.html"), a);
    EXPECT_EQ(a->GetIncomingLinks().size(), 2u);
    EXPECT_EQ(a->GetIncomingLinks().back()->GetTargetPage(), a);
    EXPECT_EQ(Web().GetPagesCreated(), 2);
    EXPECT_EQ(Web().CountPages(), 2);
}

// GetNextPage hands out pages in the order they were found and returns null when none are left.
TEST_F(SiteTest, FragmentLinksToVisitedPagesAskForARecheck)
{
    CPage* start = Start("http://h.test/", ScopeCheck);
    CPage* a = Found(start, "a.html");
    ASSERT_NE(a, nullptr);
    CSite& site = *Web().GetMainSite();
    EXPECT_EQ(site.GetNextPage(), start);
    EXPECT_EQ(site.GetNextPage(), a);
    EXPECT_EQ(site.GetNextPage(), nullptr);
    // A fragment link from a page to itself does not ask for a recheck.
    Found(a, "#inside");
    EXPECT_FALSE(a->HasFlag(kPageRecheck));
    // A fragment link from another page to an already handed-out page sets kPageRecheck on that
    // page.
    Found(start, "a.html#part");
    EXPECT_TRUE(a->HasFlag(kPageRecheck));
    // GetNextRecheckPage returns the flagged page and clears its flag, so a second call finds
    // nothing.
    EXPECT_EQ(site.GetNextRecheckPage(), a);
    EXPECT_FALSE(a->HasFlag(kPageRecheck));
    EXPECT_EQ(site.GetNextRecheckPage(), nullptr);
    // Clearing the visited flags shows that GetNextPage had set kPageVisited on the pages it
    // returned.
    site.ClearVisitedFlags();
    EXPECT_FALSE(start->HasFlag(kPageVisited));
    EXPECT_EQ(site.FindPageById(2), a);
    EXPECT_EQ(Web().FindPageById(3), nullptr);
}

// The walks go on where the last one stopped; a flag turned back on a page already passed
// brings the walk (and the scan for fetches ahead) back to that page.
TEST_F(SiteTest, WalksFollowFlagsChangedBehindThem)
{
    CPage* start = Start("http://h.test/", ScopeCheck);
    CPage* a = Found(start, "a.html");
    CPage* b = Found(start, "b.html");
    CSite& site = *Web().GetMainSite();
    // The lambda collects what ScanPagesAhead offers until room pages are taken, then returns
    // false to stop the scan. rechecks chooses between the walk of unvisited pages and the walk of
    // pages flagged for recheck.
    auto scan = [&site](bool rechecks, size_t room) {
        std::vector<CPage*> offered;
        site.ScanPagesAhead(rechecks, [&](CPage& page) {
            // Returning false refuses the page and ends the scan.
            if (offered.size() == room)
                return false;
            offered.push_back(&page);
            return true;
        });
        return offered;
    };
    // A scan does not move the walk: after start and a are offered, GetNextPage still returns
    // start.
    EXPECT_EQ(scan(false, 2), (std::vector<CPage*>{start, a}));
    EXPECT_EQ(site.GetNextPage(), start);
    // The scan resumes past pages it already offered, so it yields only b even though a has not
    // been taken yet.
    EXPECT_EQ(scan(false, 2), (std::vector<CPage*>{b}));
    EXPECT_EQ(site.GetNextPage(), a);
    CPage* c = Found(a, "c.html");
    EXPECT_EQ(scan(false, 5), (std::vector<CPage*>{c}));
    // Clearing kPageVisited on a, which both walks have passed, pulls the scan and the walk back
    // to a. That is why a, b and c come again.
    a->SetFlag(kPageVisited, false);
    EXPECT_EQ(scan(false, 5), (std::vector<CPage*>{a, b, c}));
    EXPECT_EQ(site.GetNextPage(), a);
    EXPECT_EQ(site.GetNextPage(), b);
    EXPECT_EQ(site.GetNextPage(), c);
    // A page found during the walk is picked up at the end of it.
    CPage* d = Found(c, "d.html");
    EXPECT_EQ(site.GetNextPage(), d);
    EXPECT_EQ(site.GetNextPage(), nullptr);

    Found(d, "c.html#part");
    // The recheck scan offers only pages flagged through a fragment link from another page.
    EXPECT_EQ(scan(true, 5), (std::vector<CPage*>{c}));
    EXPECT_EQ(site.GetNextRecheckPage(), c);
    Found(c, "a.html#part");
    Found(c, "d.html#part");
    // Both newly flagged pages are offered in one scan and then handed out in the same order.
    EXPECT_EQ(scan(true, 5), (std::vector<CPage*>{a, d}));
    EXPECT_EQ(site.GetNextRecheckPage(), a);
    EXPECT_EQ(site.GetNextRecheckPage(), d);
    EXPECT_EQ(site.GetNextRecheckPage(), nullptr);
    // Once every flagged page has been handed out, the recheck scan is empty.
    EXPECT_TRUE(scan(true, 5).empty());

    site.ClearVisitedFlags();
    EXPECT_EQ(site.GetNextPage(), start);
}

// In ScopeMap, GetNextRecheckPage ignores the recheck flag and leaves it set on the page.
TEST_F(SiteTest, RecheckPagesOnlyInACheck)
{
    CPage* start = Start("http://h.test/", ScopeMap);
    start->SetFlag(kPageRecheck, true);
    EXPECT_EQ(Web().GetMainSite()->GetNextRecheckPage(), nullptr);
    EXPECT_TRUE(start->HasFlag(kPageRecheck));
}

TEST_F(SiteTest, RobotsTxtOnlyForTheMainSiteAndWhenAsked)
{
    // With the fake robots.txt refusing the crawl, Start returns null and the main site is marked
    // blocked.
    m_robotsBlocks = true;
    EXPECT_EQ(Start("http://www.qtest.localhost:8080/dir/"), nullptr);
    // The request drops the "/dir/" path but keeps the port.
    EXPECT_EQ(m_robotsRequests, std::vector<std::string>{"http://www.qtest.localhost:8080/robots.txt"});
    EXPECT_TRUE(Web().GetMainSite()->IsBlocked());

    Web().Clear();
    m_robotsRequests.clear();
    // With useRobotProtocol at 0, no robots.txt request is made and the start page is admitted.
    Prefs().useRobotProtocol = 0;
    EXPECT_NE(Start("http://www.qtest.localhost:8080/dir/"), nullptr);
    EXPECT_TRUE(m_robotsRequests.empty());
}

TEST_F(SiteTest, TitlesAndTheCurrentSite)
{
    // Before any Start there is no current site, and its title is empty.
    EXPECT_EQ(GetCurrentSiteTitle(), "");
    EXPECT_FALSE(HasCurrentSite());
    CPage* start = Start("http://h.test/");
    EXPECT_TRUE(HasCurrentSite());
    CPage* a = Found(start, "a.html");
    start->SetTitle("Home");
    a->SetTitle("Home");
    EXPECT_EQ(GetCurrentSiteTitle(), "Home");
    // Setting a title counts it in the site's title map.
    CSite& site = *Web().GetMainSite();
    // The title map keeps, per title, the first page that got it and a count of the pages that
    // have it.
    EXPECT_EQ(site.GetTitleEntry(*a).firstPage, start);
    EXPECT_EQ(site.GetTitleEntry(*a).count, 2);
    a->SetTitle("Other");
    EXPECT_EQ(site.GetTitleEntry(*a).count, 1);
    // AddTitle for a page already counted counts it again, so the count goes from 1 to 2.
    site.AddTitle(*a);
    EXPECT_EQ(site.GetTitleEntry(*a).count, 2);
}

// The test nodes stub the persistence interface. SiteNode counts how many page nodes it has made.
TEST_F(SiteTest, TreeNodesForPages)
{
    struct PageNode : CPageTreeNode {
        void OnLinkRemoved(CLink&) override {}
        void Read(CObjIStream&) override {}
        void Write(CObjOStream&) const override {}
        uint32_t GetClassTag() const override { return MakeTag("PgTS"); }
        uint16_t GetVersion() const override { return 1; }
    };
    struct SiteNode : CSiteTreeNode {
        int made = 0;
        std::unique_ptr<CPageTreeNode> MakePageNode(CPage&) override
        {
            ++made;
            return std::make_unique<PageNode>();
        }
        void Read(CObjIStream&) override {}
        void Write(CObjOStream&) const override {}
        uint32_t GetClassTag() const override { return MakeTag("SiTS"); }
        uint16_t GetVersion() const override { return 1; }
    };
    CPage* start = Start("http://h.test/");
    Found(start, "a.html");
    start->SetFlag(kPageVisited, true);
    CSite& site = *Web().GetMainSite();
    auto node = std::make_unique<SiteNode>();
    // The raw pointer is kept before ownership moves into the site so the count can still be read
    // afterwards.
    SiteNode* raw = node.get();
    site.BuildTreeNodes(std::move(node));
    // Building the nodes made one node for each of the two pages and cleared the visited flag that
    // had been set on the start page.
    EXPECT_EQ(raw->made, 2);
    EXPECT_FALSE(start->HasFlag(kPageVisited));
    EXPECT_NE(start->GetTreeNode(), nullptr);
    CPage* b = Found(start, "b.html");
    site.BuildTreeNodes(nullptr); // only pages without a node get one
    EXPECT_EQ(raw->made, 3);
    EXPECT_NE(b->GetTreeNode(), nullptr);
}
