// The crawl loop over the fake browser: page order by scope, the start link, progress, stops,
// updates, held and passed-on errors, re-checking a page, the tree root and the pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CrawlTestSupport.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/StatusBridge.h"
#include "support/TempDir.h"

using namespace model_test;
using namespace crawl_test;

namespace {

// Start address shared by most tests in this file.
constexpr char kHome[] = "http://h.test/";

// Fixture over the crawl test support. Tests Serve pages to the fake browser, run Traverse, then
// inspect pages, downloads and the tree root.
class TraverseTest : public CrawlTest {
protected:
    // Code of the error Traverse throws; 0 when none.
    uint32_t TraverseError(const std::string& url, int32_t scope, int32_t kind, int32_t* severity = nullptr)
    {
        // Traverse reports errors by throwing a CError pointer. The pointer is handed to a
        // CErrorHolder while its code and severity are read, and 0 means nothing was thrown.
        try {
            Traverse(url, scope, kind);
        } catch (CError* e) {
            CErrorHolder held(e);
            if (severity != nullptr)
                *severity = e->GetSeverity();
            return e->GetCode();
        }
        return 0;
    }

    // True when any page still carries kPageVisited. Tests use it to check that a traverse ends
    // with every visited flag cleared, even after a stop or an error.
    bool AnyVisited() const
    {
        bool visited = false;
        // The "or" keeps the result true once one visited page has been seen.
        GetWeb().ForEachPage([&visited](CPage& page) { visited = visited || page.HasFlag(kPageVisited); });
        return visited;
    }
};

} // namespace

// The expected values are 0 for counts of 1 or less, including negative counts. The progress then
// rises with the count and stays below 100. From 100 on, each tenfold step adds 20: 100 gives 40,
// 1000 gives 60 and 10000 gives 80.
TEST(CrawlProgress, LogarithmicAndBelowComplete)
{
    std::pair<int32_t, int> cases[] = {{-3, 0},  {0, 0},   {1, 0},    {4, 1},     {10, 5},
                                       {40, 32}, {100, 40}, {1000, 60}, {10000, 80}, {100000, 98}};
    for (auto [found, progress] : cases)
        EXPECT_EQ(ComputeCrawlProgress(found), progress) << found;
}

// In ScopeMap, main-site pages are fetched in the order found. The link to "other.test" makes only
// a site record. Afterwards the traverse kind is back to TraverseNone, no visited flags remain,
// and the new tree root has been refreshed.
TEST_F(TraverseTest, ScopeTwoCollectsTheMainSiteInTheOrderFound)
{
    Serve(kHome, {"a.html", "b.html", "http://other.test/x.html"});
    Serve("http://h.test/a.html", {"c.html"});
    Serve("http://h.test/b.html");
    Serve("http://h.test/c.html");
    Traverse(kHome, ScopeMap, TraverseFull);
    EXPECT_EQ(Fetched(), (std::vector<std::string>{kHome, "http://h.test/a.html", "http://h.test/b.html",
                                                   "http://h.test/c.html"}));
    // The other site exists, without pages and without a robots.txt request.
    ASSERT_EQ(Web().GetSites().size(), 2u);
    EXPECT_TRUE(Web().GetSites()[1]->GetPages().empty());
    EXPECT_EQ(m_robotsRequests, std::vector<std::string>{"http://h.test/robots.txt"});
    EXPECT_EQ(Web().GetTraverseKind(), TraverseNone);
    EXPECT_FALSE(AnyVisited());
    EXPECT_EQ(Web().GetCrawlScope(), ScopeMap);
    ASSERT_NE(m_treeRoot, nullptr);
    // A full traverse refreshes with argument 0, while updates and rechecks below refresh with 1.
    EXPECT_EQ(m_treeRoot->calls.back(), "refresh 0");
    EXPECT_NE(Web().GetCheckSettings(), nullptr);
}

// In ScopeCheck, the main site's pages a and b are fetched before "other.test", even though its
// link was found first.
TEST_F(TraverseTest, ScopeFourExhaustsTheMainSiteFirst)
{
    Serve(kHome, {"http://other.test/x.html", "a.html"});
    Serve("http://h.test/a.html", {"b.html"});
    Serve("http://h.test/b.html");
    Serve("http://other.test/x.html", {"y.html"});
    Traverse(kHome, ScopeCheck, TraverseFull);
    EXPECT_EQ(Fetched(), (std::vector<std::string>{kHome, "http://h.test/a.html", "http://h.test/b.html",
                                                   "http://other.test/x.html"}));
    // A page of another site is not parsed, so its links make nothing.
    EXPECT_EQ(PageAt("http://other.test/y.html"), nullptr);
}

// ScopeSetUp with TraverseNone makes the start page and stops: nothing is downloaded, the page
// stays HttpNotVisited and no tree root is made.
TEST_F(TraverseTest, SetUpOnlyMakesTheStartPageAndCollectsNothing)
{
    Serve(kHome, {"a.html"});
    Traverse(kHome, ScopeSetUp, TraverseNone);
    EXPECT_EQ(PageUrls(), std::vector<std::string>{kHome});
    EXPECT_TRUE(m_browser.downloads.empty());
    EXPECT_EQ(PageAt(kHome)->GetStatus(), HttpNotVisited);
    EXPECT_EQ(m_treeRoot, nullptr);
}

TEST_F(TraverseTest, AUserPageIsCountedButNotCollected)
{
    Serve(kHome, {"a.html"});
    Serve("http://h.test/a.html");
    Traverse(kHome, ScopeMap, TraverseFull);
    // An update skips a page marked user-created: only the home page is fetched and the marked
    // page keeps its status.
    PageAt("http://h.test/a.html")->SetStatus(HttpUserCreated);
    m_thumbnailFileExists = true;
    m_browser.downloads.clear();
    Traverse(kHome, ScopeMap, TraverseUpdate);
    EXPECT_EQ(Fetched(), std::vector<std::string>{kHome});
    EXPECT_EQ(PageAt("http://h.test/a.html")->GetStatus(), HttpUserCreated);
}

// The same file names are served in both rounds, and the downloads are cleared between them so
// Fetched shows one traverse at a time.
TEST_F(TraverseTest, AFragmentLinkToAVisitedPageCollectsItAgainOnlyInACheck)
{
    for (int32_t scope : {ScopeMap, ScopeCheck}) {
        m_browser.downloads.clear();
        Serve("http://h.test/index.html", {"a.html"});
        Serve("http://h.test/a.html", {"index.html#sec"});
        Traverse("http://h.test/index.html", scope, TraverseFull);
        // In ScopeCheck, the fragment link back to index.html flags it for recheck, so it is
        // fetched a third time. In ScopeMap, only the two pages are fetched.
        size_t expected = scope == ScopeCheck ? 3 : 2;
        EXPECT_EQ(Fetched().size(), expected) << scope;
        EXPECT_EQ(Fetched().back(), scope == ScopeCheck ? "http://h.test/index.html" : "http://h.test/a.html");
    }
}

// When a blocked pattern matches the start link, nothing is downloaded, the main site is marked
// blocked and the scope becomes ScopeRefused.
TEST_F(TraverseTest, AStartLinkBlockedByAPatternRefusesTheCrawl)
{
    Prefs().blockedUrlList.SetItems({"*/blocked/*"});
    // Trace logging is turned on so that the refusal message reaches ReadLog.
    EnableLogging(LOG_TRACE);
    Traverse("http://h.test/blocked/x.html", ScopeCheck, TraverseFull);
    EXPECT_TRUE(m_browser.downloads.empty());
    ASSERT_NE(Web().GetMainSite(), nullptr);
    EXPECT_TRUE(Web().GetMainSite()->IsBlocked());
    EXPECT_EQ(Web().GetCrawlScope(), ScopeRefused);
    EXPECT_NE(ReadLog().find("CWeb::Traverse: start page blocked\n"), std::string::npos);
    // The refused start link still belongs to the web.
    EXPECT_EQ(Web().GetStartLinks().size(), 1u);
}

// The guard hook sets kRunStopping on its second call, so the traverse stops after the home page.
// Link targets are still resolved, the root is still made and stored on the web, and the visited
// flags are still cleared.
TEST_F(TraverseTest, AStopAfterTheFirstPageStillResolvesTargetsAndMakesTheRoot)
{
    Serve(kHome, {"a.html", "b.html"});
    Serve("http://h.test/a.html");
    // A zero result raises nothing, so the stop comes only from the run state.
    SetResourceGuardHook([this](int) {
        if (++m_guardCalls == 2)
            m_runState.Set(kRunStopping);
        return 0u;
    });
    Traverse(kHome, ScopeMap, TraverseFull);
    // The page fetched before the stop is the only download.
    EXPECT_EQ(Fetched(), std::vector<std::string>{kHome});
    CPage* home = PageAt(kHome);
    ASSERT_EQ(home->GetOutgoingLinks().size(), 2u);
    EXPECT_EQ(home->GetOutgoingLinks()[0]->GetTargetPage(), PageAt("http://h.test/a.html"));
    EXPECT_EQ(PageAt("http://h.test/a.html")->GetStatus(), HttpNotVisited);
    ASSERT_NE(m_treeRoot, nullptr);
    EXPECT_EQ(Web().GetTreeRoot(), m_treeRoot);
    EXPECT_FALSE(AnyVisited());
}

// Three updates in a row keep the same pages and ids and refresh the same root with argument 1.
// Each leaves one start link, one blocked pattern and a stable index size, and every download is
// conditional.
TEST_F(TraverseTest, UpdatesKeepPagesAndDoNotPileUpStartLinksOrPatterns)
{
    Prefs().blockedUrlList.SetItems({"*/blocked/*"});
    Serve(kHome, {"a.html"});
    Serve("http://h.test/a.html");
    Traverse(kHome, ScopeMap, TraverseFull);
    TestTreeRoot* root = m_treeRoot;
    CPage* home = PageAt(kHome);
    CPage* a = PageAt("http://h.test/a.html");
    int32_t homeId = home->GetPageId();
    int32_t aId = a->GetPageId();
    m_thumbnailFileExists = true;
    size_t indexSize = 0;
    for (int update = 0; update < 3; ++update) {
        root->calls.clear();
        m_browser.downloads.clear();
        Traverse(kHome, ScopeMap, TraverseUpdate);
        EXPECT_EQ(Fetched().size(), 2u);
        EXPECT_EQ(PageAt(kHome), home);
        EXPECT_EQ(home->GetPageId(), homeId);
        EXPECT_EQ(a->GetPageId(), aId);
        EXPECT_EQ(m_treeRoot, root) << "an update refreshes the root it has";
        EXPECT_EQ(root->calls.back(), "refresh 1");
        EXPECT_EQ(Web().GetStartLinks().size(), 1u);
        EXPECT_EQ(Web().GetBlockedPatterns().size(), 1u);
        size_t ownerless = 0;
        // The only incoming link of home with no owner page is the current start link, so earlier
        // start links do not pile up.
        for (CLink* link : home->GetIncomingLinks())
            ownerless += link->GetOwnerPage() == nullptr ? 1 : 0;
        EXPECT_EQ(ownerless, 1u);
        if (update == 0)
            indexSize = Web().GetIndexSize();
        EXPECT_EQ(Web().GetIndexSize(), indexSize);
        EXPECT_EQ(CLink(LinkNormal, "http://h.test/a.html", nullptr).FindKnownLink()->GetTargetPage(), a);
        // Every download in an update carries DownloadIfModified.
        for (const auto& [url, bits] : m_browser.downloads)
            EXPECT_NE(bits & DownloadIfModified, 0u);
    }
    EXPECT_FALSE(AnyVisited());
}

// The guard throws a severity-0 error on its second call. Traverse lets it out at once with the
// traverse kind reset and the flags cleared. The steps after the loops, such as making the root,
// do not run.
TEST_F(TraverseTest, AnErrorOfSeverityZeroLeavesAtOnceWithTheTraverseEnded)
{
    Serve(kHome, {"a.html"});
    Serve("http://h.test/a.html");
    // The error object is thrown by pointer, as TraverseError expects.
    SetResourceGuardHook([this](int) -> uint32_t {
        if (++m_guardCalls == 2)
            throw new CError(0xE000A, 0, QV_SOURCE_FILE, __LINE__);
        return 0;
    });
    int32_t severity = -1;
    EXPECT_EQ(TraverseError(kHome, ScopeCheck, TraversePageAndLinks, &severity), 0xE000Au);
    EXPECT_EQ(severity, 0);
    EXPECT_EQ(Web().GetTraverseKind(), TraverseNone);
    EXPECT_FALSE(AnyVisited());
    EXPECT_EQ(m_treeRoot, nullptr) << "steps after the loops did not run";
}

// From its second call the guard reports m_guardCode. The error comes out with severity 1 only
// after the loops end, so the partial crawl keeps its link targets and its root.
TEST_F(TraverseTest, AShortageEndsTheLoopsWithThePartialResultInEveryScope)
{
    for (int32_t scope : {ScopeMap, ScopeCheck}) {
        m_browser.downloads.clear();
        m_guardCalls = 0;
        m_treeRoot = nullptr;
        // These fixture fields are reset in each round so the guard counts its calls afresh for
        // each scope.
        m_guardCode = 0xE0003;
        m_guardFromCall = 2;
        Serve(kHome, {"a.html", "b.html"});
        int32_t severity = -1;
        EXPECT_EQ(TraverseError(kHome, scope, TraverseFull, &severity), 0xE0003u) << scope;
        EXPECT_EQ(severity, 1);
        EXPECT_EQ(Fetched(), std::vector<std::string>{kHome});
        // A page not collected keeps its status.
        EXPECT_EQ(PageAt("http://h.test/a.html")->GetStatus(), HttpNotVisited);
        // The second outgoing link still has its target page, although that page was never
        // fetched.
        EXPECT_EQ(PageAt(kHome)->GetOutgoingLinks()[1]->GetTargetPage(), PageAt("http://h.test/b.html"));
        EXPECT_NE(m_treeRoot, nullptr);
        EXPECT_EQ(Web().GetTraverseKind(), TraverseNone);
        EXPECT_FALSE(AnyVisited());
    }
}

// RecheckPage fetches one page with a conditional download and replaces its outgoing links with
// the newly served ones. It then refreshes the existing root as an update does.
TEST_F(TraverseTest, RecheckPageCollectsOnePageAsAnUpdate)
{
    Serve(kHome, {"a.html"});
    Serve("http://h.test/a.html", {"b.html"});
    Traverse(kHome, ScopeMap, TraverseFull);
    TestTreeRoot* root = m_treeRoot;
    root->calls.clear();
    m_browser.downloads.clear();
    m_browser.answers["http://h.test/a.html"].lastModified = 1;
    // The served links of a.html change to c.html before the recheck, so the test can see the
    // re-read.
    m_pageLinks["http://h.test/a.html"] = {{LinkNormal, "c.html"}};
    Web().RecheckPage(*PageAt("http://h.test/a.html"));
    ASSERT_EQ(m_browser.downloads.size(), 1u);
    EXPECT_EQ(m_browser.downloads[0].first, "http://h.test/a.html");
    EXPECT_NE(m_browser.downloads[0].second & DownloadIfModified, 0u);
    EXPECT_EQ(OutgoingUrls(*PageAt("http://h.test/a.html")), std::vector<std::string>{"http://h.test/c.html"});
    EXPECT_EQ(Web().GetTraverseKind(), TraverseNone);
    EXPECT_EQ(root->calls.back(), "refresh 1");
}

TEST_F(TraverseTest, ProgressIsShownAfterEachPage)
{
    // Nine links from the home page make ten pages in all.
    std::vector<std::string> links;
    for (int i = 0; i < 9; ++i)
        links.push_back("p" + std::to_string(i) + ".html");
    Serve(kHome, links);
    Traverse(kHome, ScopeMap, TraverseFull);
    // Ten pages, all visited: F = 10.
    EXPECT_EQ(Web().GetCrawlProgress(), 5);
}

TEST_F(TraverseTest, PicturesOfStatusesAndDocumentTypes)
{
    CWeb::LoadPictures();
    // Each status bitmap is 60 by 44. Indexes 0, 1 and 5 share one picture, 2 and 4 share another,
    // and 3, 8 and 9 each differ from the one they are compared with.
    const Dib8* ok = CWeb::GetStatusBitmap(0);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->width, 60);
    EXPECT_EQ(ok->height, 44);
    EXPECT_EQ(CWeb::GetStatusBitmap(1), ok);
    EXPECT_EQ(CWeb::GetStatusBitmap(5), ok);
    EXPECT_NE(CWeb::GetStatusBitmap(3), ok);
    EXPECT_EQ(CWeb::GetStatusBitmap(2), CWeb::GetStatusBitmap(4)) << "other icons show the HTTP error";
    EXPECT_NE(CWeb::GetStatusBitmap(9), CWeb::GetStatusBitmap(8));

    // Document bitmaps are matched on the media type alone, ignoring parameters and letter case.
    // "text/html" has no bitmap.
    const Dib8* pdf = CWeb::GetDocumentBitmap("application/pdf; x=y");
    const Dib8* word = CWeb::GetDocumentBitmap("APPLICATION/MSWORD");
    ASSERT_NE(pdf, nullptr);
    ASSERT_NE(word, nullptr);
    EXPECT_NE(pdf, word);
    EXPECT_EQ(CWeb::GetDocumentBitmap("text/html"), nullptr);

    TempDir dir;
    // The file paths below are built by appending names directly to this folder text.
    std::string folder = dir / "";
    std::ofstream(folder + "show.gif") << "kept";
    // WriteReportImages writes the named GIF files into the folder. A file already present is left
    // as it was, as the 4-byte "show.gif" shows.
    CWeb::WriteReportImages(folder);
    for (const char* name : {"errIcon0.gif", "errIcon9.gif", "application_pdf.gif", "application_vnd.ms-excel.gif",
                             "hide.gif"})
        EXPECT_TRUE(std::filesystem::exists(folder + name)) << name;
    EXPECT_EQ(std::filesystem::file_size(folder + "show.gif"), 4u) << "present files are left alone";
}
