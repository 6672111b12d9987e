// Collecting pages with a fake browser object: statuses and their texts, parsing and checking,
// redirects, updates, snapshots, the downloaded files and the server-load delay.
#include <gtest/gtest.h>

#include <filesystem>

#include "ModelTestSupport.h"
#include "crawl/browser/HeldThumbnails.h"
#include "foundation/DebugLog.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "platform/Url.h"
#include "support/TempDir.h"

using namespace model_test;

namespace {

constexpr char kHome[] = "http://h.test/";

class CollectTest : public ModelTest {
protected:
    // Collect needs the checking run state; PagesThatAreNotCollected shows that a stopping state
    // leaves a page unvisited with no download.
    void SetUp() override
    {
        ModelTest::SetUp();
        m_runState.Set(kRunChecking);
    }

    // Returns the entry in the fake browser's answer map, made on first use, so tests can set more
    // fields on it. A later call resets only status and reason and keeps the other fields, such as
    // redirects.
    FakeAnswer& Answer(const std::string& url, int32_t status = HttpOk, std::string reason = {})
    {
        FakeAnswer& answer = m_browser.answers[url];
        answer.status = status;
        answer.reason = std::move(reason);
        return answer;
    }

    // Returns false when nothing was written, so a true result proves both that the fetch wrote
    // files and that each one has since been removed.
    bool AllFilesDeleted() const
    {
        for (const std::string& file : m_browser.writtenFiles)
            if (std::filesystem::exists(file))
                return false;
        return !m_browser.writtenFiles.empty();
    }
};

} // namespace

TEST_F(CollectTest, AFetchedPageIsParsedCheckedAndSnapped)
{
    // The default answer is HttpOk with no reason, which gives the status text "OK".
    Answer(kHome);
    // These are the links the parse double reports for the home page. The mailto link stays as it
    // is, and a.html resolves against kHome.
    m_pageLinks[kHome] = {{LinkNormal, "a.html"}, {LinkNormal, "mailto:x@h.test"}};
    CPage* home = Start(kHome, ScopeMap, TraverseFull);
    home->Collect();
    EXPECT_EQ(home->GetStatus(), HttpOk);
    EXPECT_EQ(home->GetStatusText(), "OK");
    EXPECT_EQ(m_parsedPages, std::vector<std::string>{kHome});
    EXPECT_EQ(m_checkedPages, std::vector<std::string>{kHome});
    EXPECT_EQ(m_browser.browserLinkPages, std::vector<std::string>{kHome});
    EXPECT_EQ(OutgoingUrls(*home), (std::vector<std::string>{"http://h.test/a.html", "mailto:x@h.test"}));
    EXPECT_NE(PageAt("http://h.test/a.html"), nullptr);
    ASSERT_EQ(m_browser.downloads.size(), 1u);
    // A map run fetches with only DownloadNoCacheWrite, unlike the check scope's reload flags in
    // PagesThatAreFetchedButNotParsed.
    EXPECT_EQ(m_browser.downloads[0].second, DownloadNoCacheWrite);
    EXPECT_TRUE(AllFilesDeleted());
    EXPECT_EQ(m_savedThumbnails, std::vector<std::string>{kHome});
    EXPECT_TRUE(home->HasThumbnailBitmap());
    EXPECT_EQ(home->GetThumbnailFromFile(), 0);
    EXPECT_EQ(GetHeldThumbnailCount(), 1);
    EXPECT_EQ(home->GetHeaders().redirectStatus, HttpNotVisited);
}

// A reason replaces the default status text for not-found and unavailable, but not for a timeout,
// where "late" still yields "Timed Out". An unsupported type is the only case that keeps the page
// off the map.
TEST_F(CollectTest, FailedFetches)
{
    struct Case {
        int32_t status;
        const char* reason;
        const char* text;
    } cases[] = {
        {HttpNotFound, "", "Not Found"},
        {HttpNotFound, "Gone Fishing", "Gone Fishing"},
        {HttpUnsupportedType, "", "Unknown File Type"},
        {HttpServiceUnavailable, "", "Server Unavailable"},
        {HttpServiceUnavailable, "Busy", "Busy"},
        {HttpTimedOut, "late", "Timed Out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.reason);
        // Each case starts from an empty web and empty records, so leftovers from earlier cases
        // cannot satisfy its checks.
        Web().Clear();
        m_browser.writtenFiles.clear();
        m_parsedPages.clear();
        Answer(kHome, c.status, c.reason);
        CPage* home = Start(kHome, ScopeMap, TraverseFull);
        home->Collect();
        EXPECT_EQ(home->GetStatus(), c.status);
        EXPECT_EQ(home->GetStatusText(), c.text);
        EXPECT_EQ(home->HasFlag(kPageOnMap), c.status != HttpUnsupportedType);
        EXPECT_TRUE(m_parsedPages.empty());
        EXPECT_TRUE(AllFilesDeleted());
        EXPECT_FALSE(home->HasThumbnailBitmap());
    }
}

TEST_F(CollectTest, PagesThatAreNotCollected)
{
    TempDir dir;
    dir.Write("site/index.html");
    SetStartupFolder(dir.Path().string());
    // Starts from a local page under the startup folder; its missing neighbour is reported Not
    // Found without any download.
    CPage* local = Start("site/index.html", ScopeMap, TraverseFull, LinkDetect);
    CPage* missing = Found(local, "missing.html");
    ASSERT_NE(missing, nullptr);
    missing->Collect();
    EXPECT_EQ(missing->GetStatus(), HttpNotFound);
    EXPECT_EQ(missing->GetStatusText(), "Not Found");
    EXPECT_TRUE(m_browser.downloads.empty());

    Web().Clear();
    Answer(kHome);
    CPage* home = Start(kHome, ScopeMap, TraverseFull);
    m_runState.Set(kRunStopping);
    home->Collect();
    EXPECT_EQ(home->GetStatus(), HttpNotVisited);
    EXPECT_TRUE(m_browser.downloads.empty());

    // A download the user stopped leaves the page unvisited.
    m_runState.Set(kRunChecking);
    Answer(kHome, HttpNotVisited);
    home->Collect();
    EXPECT_EQ(home->GetStatus(), HttpNotVisited);
    EXPECT_EQ(home->GetStatusText(), "Unvisited");
    EXPECT_TRUE(m_parsedPages.empty());

    // Even with an answer ready, having no browser object leaves the page unvisited.
    SetBrowser(nullptr);
    Answer(kHome);
    home->Collect();
    EXPECT_EQ(home->GetStatus(), HttpNotVisited);
}

// Four pages are fetched with OK but never parsed: one through a link flagged kLinkNoMap, a PDF, a
// page on another host, and one redirected off the site. The title falls back to the last path
// segment, except for the no-map page.
TEST_F(CollectTest, PagesThatAreFetchedButNotParsed)
{
    Answer(kHome);
    Answer("http://h.test/nomap.html");
    Answer("http://h.test/doc.pdf").contentType = "application/pdf";
    Answer("http://ext.test/docs/report.html");
    // The redirect lands on another host, which makes the page's own link RelationOutside.
    Answer("http://h.test/moved.html").redirects = {{301, "http://other.test/final/page.html"}};
    CPage* home = Start(kHome, ScopeCheck, TraverseFull);
    auto noMap = std::make_unique<CLink>(LinkNormal, "nomap.html", home);
    noMap->SetFlag(kLinkNoMap, true);
    std::vector<CPage*> pages = {home->AddLink(std::move(noMap)), Found(home, "doc.pdf"),
                                 Found(home, "http://ext.test/docs/report.html"), Found(home, "moved.html")};
    const char* titles[] = {"", "doc.pdf", "report.html", "moved.html"};
    for (size_t i = 0; i < pages.size(); ++i) {
        ASSERT_NE(pages[i], nullptr);
        SCOPED_TRACE(pages[i]->GetUrl().str());
        pages[i]->Collect();
        EXPECT_EQ(pages[i]->GetStatus(), HttpOk);
        EXPECT_EQ(pages[i]->GetTitle(), titles[i]);
    }
    EXPECT_TRUE(m_parsedPages.empty());
    EXPECT_TRUE(m_browser.browserLinkPages.empty());
    EXPECT_EQ(m_browser.downloads.size(), 4u);
    EXPECT_EQ(m_browser.downloads[0].second, DownloadReload | DownloadCheckableOnly | DownloadNoCacheWrite);
    EXPECT_TRUE(m_savedThumbnails.empty()); // no snapshots in a check
    EXPECT_EQ(pages[3]->GetOwnLink().GetRelation(), RelationOutside);
}

// There are two hops. The own link's alternate and the base link take the final address, and
// redirectStatus keeps the last hop's 302. The page is still parsed under its first address, and
// relative links resolve from c/.
TEST_F(CollectTest, RedirectHops)
{
    Answer(kHome);
    Answer("http://h.test/a.html").redirects = {{301, "http://h.test/b.html"}, {302, "http://h.test/c/d.html"}};
    Answer("http://h.test/c/d.html");
    CPage* home = Start(kHome, ScopeMap, TraverseFull);
    CPage* a = Found(home, "a.html");
    a->Collect();
    EXPECT_EQ(a->GetStatus(), HttpOk);
    EXPECT_EQ(a->GetOwnLink().GetAlternateUrl(), "http://h.test/c/d.html");
    EXPECT_EQ(a->GetBaseLink().GetAbsoluteUrl(), "http://h.test/c/d.html");
    EXPECT_EQ(a->GetHeaders().redirectStatus, 302);
    EXPECT_EQ(a->GetOwnLink().GetRelation(), RelationInside);
    EXPECT_EQ(m_parsedPages, std::vector<std::string>{"http://h.test/a.html"});
    EXPECT_EQ(CLink(LinkNormal, "e.html", a).GetAbsoluteUrl(), "http://h.test/c/e.html");
    // A later fetch without a redirect has none.
    Answer("http://h.test/a.html").redirects.clear();
    a->Collect();
    EXPECT_EQ(a->GetHeaders().redirectStatus, HttpNotVisited);
}

// The site starts case-insensitive. An answer whose serverFlags lack that flag turns it off, so
// A.html and a.html become two pages beside Home.html.
TEST_F(CollectTest, TheFirstAnswerDecidesTheLetterCase)
{
    Answer("http://h.test/Home.html").serverFlags = 0;
    m_pageLinks["http://h.test/Home.html"] = {{LinkNormal, "A.html"}, {LinkNormal, "a.html"}};
    CPage* home = Start("http://h.test/Home.html", ScopeMap, TraverseFull);
    ASSERT_TRUE(Web().GetMainSite()->IsCaseInsensitive());
    home->Collect();
    EXPECT_FALSE(Web().GetMainSite()->IsCaseInsensitive());
    EXPECT_EQ(Web().CountPages(), 3);
    // The page's own link is indexed under its key with case.
    CLink probe(LinkNormal, "http://h.test/Home.html", home);
    EXPECT_EQ(probe.FindKnownLink(), &home->GetOwnLink());
}

// An update asks with DownloadIfModified. A check, or a map whose thumbnail file still exists,
// stops at that one fetch. A map with no thumbnail file fetches again without the flag and parses.
// The outgoing link survives in every case.
TEST_F(CollectTest, NotModifiedPages)
{
    Answer(kHome).lastModified = 128753390450000000;
    m_pageLinks[kHome] = {{LinkNormal, "a.html"}};
    struct Case {
        int32_t scope;
        bool thumbnailFile;
        size_t downloads; // in the update
        bool parsed;
    } cases[] = {
        {ScopeCheck, false, 1, false},
        {ScopeMap, true, 1, false},
        {ScopeMap, false, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scope) + (c.thumbnailFile ? " with file" : ""));
        Web().Clear();
        m_thumbnailFileExists = c.thumbnailFile;
        CPage* home = Start(kHome, c.scope, TraverseFull);
        home->Collect();
        ASSERT_EQ(home->GetOutgoingLinks().size(), 1u);
        // The records are cleared so the counts below cover only the update.
        m_browser.downloads.clear();
        m_parsedPages.clear();
        Web().SetTraverseKind(TraverseUpdate);
        home->Collect();
        EXPECT_EQ(home->GetStatus(), HttpOk);
        ASSERT_EQ(m_browser.downloads.size(), c.downloads);
        EXPECT_NE(m_browser.downloads[0].second & DownloadIfModified, 0u);
        if (c.downloads == 2) {
            EXPECT_EQ(m_browser.downloads[1].second & DownloadIfModified, 0u);
        }
        EXPECT_EQ(!m_parsedPages.empty(), c.parsed);
        EXPECT_EQ(home->GetOutgoingLinks().size(), 1u);
    }
}

// An update refetch drops b.html and adds c.html in every scope and snapshot setting, but when the
// parse fails the old links stay. No link keeps kLinkSeen afterwards.
TEST_F(CollectTest, AnUpdateRemovesLinksThatVanished)
{
    struct Case {
        int32_t scope;
        bool snapshots;
        bool failParse;
        std::vector<std::string> links;
    } cases[] = {
        {ScopeMap, true, false, {"http://h.test/a.html", "http://h.test/c.html"}},
        {ScopeCheck, true, false, {"http://h.test/a.html", "http://h.test/c.html"}},
        {ScopeMap, false, false, {"http://h.test/a.html", "http://h.test/c.html"}},
        {ScopeMap, true, true, {"http://h.test/a.html", "http://h.test/b.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scope) + (c.snapshots ? "" : " no snapshot") + (c.failParse ? " failed" : ""));
        Web().Clear();
        // Parsing succeeds and snapshots are on for the first collect of every case, so each case
        // starts from the same two links.
        m_failParse = false;
        m_browser.snapshots = true;
        Answer(kHome);
        m_pageLinks[kHome] = {{LinkNormal, "a.html"}, {LinkNormal, "b.html"}};
        CPage* home = Start(kHome, c.scope, TraverseFull);
        home->Collect();
        ASSERT_EQ(home->GetOutgoingLinks().size(), 2u);

        m_pageLinks[kHome] = {{LinkNormal, "a.html"}, {LinkNormal, "c.html"}};
        m_failParse = c.failParse;
        m_browser.snapshots = c.snapshots;
        Web().SetTraverseKind(TraverseUpdate);
        home->SetFlag(kPageRefetch, true);
        home->Collect();
        EXPECT_EQ(OutgoingUrls(*home), c.links);
        for (const auto& link : home->GetOutgoingLinks())
            EXPECT_FALSE(link->HasFlag(kLinkSeen));
        EXPECT_TRUE(AllFilesDeleted());
    }
}

// A zero delay logs nothing, and a 200 ms delay with a message pump waits at least that long. A
// local page or a stopping run returns at once, where the 100000 ms delay would otherwise stall
// the test.
TEST_F(CollectTest, ServerLoadDelay)
{
    TempDir dir;
    dir.Write("index.html");
    CPage* home = Start(kHome, ScopeMap, TraverseFull);
    EnableLogging(LOG_ALL);

    Prefs().pageDelay = 0;
    // Setting the last end to now leaves the whole delay still due.
    m_browser.lastEndTick = GetTickMs();
    WaitBetweenPages(*home);
    EXPECT_EQ(ReadLog().find("WaitBetweenPages: now="), std::string::npos);

    // On the user-interface thread the delay pumps events; the next fetch waits at least as long.
    auto pump = std::make_shared<CHeadlessPump>();
    // The pump stays installed until the end of the test.
    CScopedMessagePump installed(pump);
    Prefs().pageDelay = 200;
    int64_t end = GetTickMs();
    m_browser.lastEndTick = end;
    WaitBetweenPages(*home);
    EXPECT_GE(GetTickMs() - end, 200);
    EXPECT_NE(ReadLog().find("WaitBetweenPages: now="), std::string::npos);

    // Local files and a stopped check never wait.
    SetStartupFolder(dir.Path().string());
    CLink local(LinkDetect, "index.html", nullptr);
    CPage localPage(local, nullptr);
    Prefs().pageDelay = 100000;
    m_browser.lastEndTick = GetTickMs();
    WaitBetweenPages(localPage);
    m_runState.Set(kRunStopping);
    WaitBetweenPages(*home);
    m_runState.Set(kRunChecking);
}
