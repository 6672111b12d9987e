// The browser object over a fake visible view: loading pages, waits, MIME types it shows,
// snapshots, script links and link elements; and with no view at all.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "../ModelTestSupport.h"
#include "support/FakeBrowserView.h"
#include "crawl/browser/BrowserShell.h"
#include "crawl/browser/BrowserWait.h"
#include "engines/pictures/PictureConvert.h"
#include "foundation/Error.h"
#include "foundation/HeadlessPump.h"
#include "foundation/MessagePumps.h"
#include "support/TempDir.h"

using namespace model_test;
using browser_test::FakeBrowserView;
using browser_test::OcxOverFake;

namespace {

using Outcome = browser_test::LoadOutcome;
// Pairs the status with true, marking a load that left by an exception, so one EXPECT_EQ checks
// both how LoadWithOutcome ended and the status it recorded.
Outcome Threw(int32_t status)
{
    return {status, true};
}
// Pairs the status with false, for a load that came back normally.
Outcome Returned(int32_t status)
{
    return {status, false};
}

// The object under test runs over a fake browser whose answers are keyed by page address, with a
// fake view registered as the visible one; every test starts from a home page whose address holds
// a space.
class BrowserOCXTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        SetBrowser(&m_ocx);
        RegisterVisibleView(&m_view);
        // The space in the address gives the decoded form kept here and the encoded form a view
        // reports something to differ in.
        m_home = Start("http://h.test/a b.html");
        ASSERT_NE(m_home, nullptr);
        // An HTML body with no NUL byte lets a plain load of the home page come back with HttpOk.
        m_browser.answers[m_home->GetUrl().str()].body = "<html><body>x</body></html>";
    }
    void TearDown() override
    {
        // The view is a member of this fixture, so it is unregistered before the fixture goes and
        // nothing reaches it afterwards.
        RegisterVisibleView(nullptr);
        ModelTest::TearDown();
    }
    Outcome Load(CPage& page, uint32_t flags = 0) { return browser_test::LoadWithOutcome(m_ocx, page, flags); }
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        std::string path = m_dir / name;
        // Binary mode keeps embedded NULs and byte-order marks exactly as given. The temporary
        // stream closes at the end of the statement, so the bytes are on disk before the path is
        // returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    TempDir m_dir;
    FakeBrowserView m_view;
    // Built over m_browser from the base fixture, so answers a test adds there are what this
    // object's loads receive.
    OcxOverFake m_ocx{m_browser};
    CPage* m_home = nullptr;
};

} // namespace

TEST_F(BrowserOCXTest, CanShowMimeType)
{
    // The first string has a NUL at offset 100 and the second one at offset 200. The table shows
    // that the first blocks an HTML file and the second does not.
    std::string nul100 = std::string(100, 'a') + '\0' + std::string(100, 'b');
    std::string nul200 = std::string(200, 'a') + '\0';
    struct Case {
        std::string bytes;
        std::string mimeType;
        bool shown;
        std::string after;
    };
    // Each case gives the file bytes, the type passed in, whether the file can be shown, and the
    // type left in the argument afterwards. An empty type becomes text/plain after a UTF-16 or
    // UTF-8 byte-order mark, but stays empty after two NULs. Image and PDF types pass despite
    // NULs, while zip and octet-stream are refused.
    const Case cases[] = {
        {nul100, "text/html", false, "text/html"},
        {nul200, "text/html", true, "text/html"},
        {"", "text/html", false, "text/html"},
        {"\xFF\xFE<\0h\0", "", true, "text/plain"},
        {"\xEF\xBB\xBFtext", "", true, "text/plain"},
        {std::string("\0\0", 2), "", false, ""},
        {nul100, "image/x", true, "image/x"},
        {"PK\x03\x04", "application/zip", false, "application/zip"},
        {std::string("%PDF\0", 5), "application/pdf", true, "application/pdf"},
        {"plain words", "application/octet-stream", false, "application/octet-stream"},
    };
    for (const Case& c : cases) {
        // Every case reuses the same file name; opening the stream truncates it, so no bytes from
        // an earlier case remain.
        std::string path = WriteFile("f.bin", c.bytes);
        // A copy, because the call can rewrite the type it is given and the result is compared
        // with the case's expected value.
        std::string mimeType = c.mimeType;
        EXPECT_EQ(m_ocx.CanShowMimeType(path, mimeType), c.shown) << c.mimeType << " " << c.bytes.size();
        EXPECT_EQ(mimeType, c.after);
    }
    std::string unread;
    // A file that is not there cannot be shown, and its type is not examined.
    EXPECT_FALSE(m_ocx.CanShowMimeType(m_dir / "missing", unread));
}

TEST_F(BrowserOCXTest, LoadPageNavigatesOnlyWhenNeeded)
{
    // The view reports the address encoded; ours is decoded: the same page.
    m_view.currentUrl = "http://h.test/a%20b.html";
    EXPECT_EQ(Load(*m_home), Returned(HttpOk));
    EXPECT_TRUE(m_view.navigations.empty());
    EXPECT_EQ(m_ocx.GetCurrentURL(), "http://h.test/a b.html");

    m_view.currentUrl = "http://h.test/other.html";
    CPageHeaders out;
    // The load asks with 0x10F, but the view records 0xF for this HTML page, so the 0x100 bit
    // never reaches the navigation.
    m_ocx.LoadPage(out, *m_home, 0x10F);
    ASSERT_EQ(m_view.navigations.size(), 1u);
    EXPECT_EQ(m_view.navigations[0], std::make_pair(std::string("http://h.test/a b.html"), 0xFu));

    // A type other than text or image leaves the no-cache-write bit out.
    CPage* pdf = Found(m_home, "doc.pdf");
    FakeAnswer& answer = m_browser.answers[pdf->GetUrl().str()];
    answer.contentType = "application/pdf";
    answer.body = "%PDF-1.4";
    m_ocx.LoadPage(out, *pdf, 0x10F);
    ASSERT_EQ(m_view.navigations.size(), 2u);
    EXPECT_EQ(m_view.navigations[1].second, 0x7u);

    // Without a wait the view may still be loading.
    m_view.onNavigate = FakeBrowserView::OnNavigate::Never;
    m_view.currentUrl.clear();
    EXPECT_EQ(Load(*m_home, kLoadNoWait), Returned(HttpOk));
}

TEST_F(BrowserOCXTest, LoadPageFailures)
{
    // The record is filled before the error leaves.
    CPage* missing = Found(m_home, "missing.html");
    // The fake browser has no answer for this page, so the download fails with HttpNotFound before
    // any navigation is made.
    EXPECT_EQ(Load(*missing), Threw(HttpNotFound));
    EXPECT_TRUE(m_view.navigations.empty());

    CPage* binary = Found(m_home, "binary.html");
    // A NUL at offset 20 of an HTML body lies inside the range that CanShowMimeType refuses, so
    // the load throws HttpUnsupportedType.
    m_browser.answers[binary->GetUrl().str()].body = std::string(20, 'a') + '\0';
    EXPECT_EQ(Load(*binary), Threw(HttpUnsupportedType));

    m_view.onNavigate = FakeBrowserView::OnNavigate::Fail;
    EXPECT_EQ(Load(*m_home), Threw(HttpNotFound));

    // A view that never finishes and a short page timeout, with the run state at checking, make
    // the load throw HttpTimedOut.
    Prefs().pageTimeout = 300;
    m_view.onNavigate = FakeBrowserView::OnNavigate::Never;
    m_view.currentUrl.clear();
    m_runState.Set(kRunChecking);
    EXPECT_EQ(Load(*m_home), Threw(HttpTimedOut));
}

TEST_F(BrowserOCXTest, CheckStateTurnsOffHistoryEntries)
{
    // Starting at 1, the first load moves the state to 2. That first download goes without the 2
    // bit, while the next download and its navigation carry it.
    m_ocx.checkState = 1;
    CPage* second = Found(m_home, "second.html");
    m_browser.answers[second->GetUrl().str()].body = "<html></html>";
    CPageHeaders out;
    m_ocx.LoadPage(out, *m_home, 0);
    EXPECT_EQ(m_ocx.checkState, 2);
    m_ocx.LoadPage(out, *second, 0);
    ASSERT_EQ(m_ocx.downloadBits.size(), 2u);
    EXPECT_EQ(m_ocx.downloadBits[0] & 2u, 0u);
    EXPECT_EQ(m_ocx.downloadBits[1] & 2u, 2u);
    EXPECT_EQ(m_view.navigations.back().second & 2u, 2u);
}

TEST_F(BrowserOCXTest, WaitBusyResults)
{
    EXPECT_EQ(m_ocx.WaitBusyFor(*m_home, 500), kWaitLoaded);
    // With the view never complete, each wait runs its full 500 limit. The result depends on the
    // run state: checking gives kWaitTimedOutChecking and modal gives kWaitTimedOut.
    m_view.complete = 0;
    for (auto [state, expected] :
         {std::pair{kRunChecking, kWaitTimedOutChecking}, std::pair{kRunModal, kWaitTimedOut}}) {
        m_runState.Set(state);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m_ocx.WaitBusyFor(*m_home, 500), expected);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    }
    // A stop ends the wait: a missed one would wait beyond the test's own time limit.
    m_runState.Set(kRunStopping);
    // The wait sees the stop and ends with kWaitTimedOut long before its limit.
    EXPECT_EQ(m_ocx.WaitBusyFor(*m_home, 600000), kWaitTimedOut);

    // WaitLoaded ends at its limit on a page that keeps loading (it comes back at all).
    m_runState.Set(kRunIdle);
    Prefs().pageTimeout = 300;
    m_ocx.WaitLoaded();
}

TEST_F(BrowserOCXTest, SnapshotsFromTheVisibleView)
{
    // A 120 x 88 view picture in one colour must come back halved to 60 x 44 with the colour
    // unchanged.
    m_view.picture = BrowserImage{120, 88, std::vector<uint32_t>(120 * 88, 0xFF3366CCu)};
    Prefs().offscreenThumbs = 0;
    // As in a crawl, the page's file is there when it is snapped.
    CPageHeaders record;
    m_ocx.DownloadPage(record, *m_home, 0);
    std::unique_ptr<Dib8> picture = m_ocx.SnapPage(*m_home, record, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 60);
    EXPECT_EQ(picture->height, 44);
    Picture shown = FromDib8(*picture);
    EXPECT_EQ(shown.PixelAt(30, 20), 0xFF3366CCu);

    // A document the browser shows by its address gets its type, not a picture.
    CPage* pdf = Found(m_home, "paper.pdf");
    m_browser.answers[pdf->GetUrl().str()].contentType = "application/pdf";
    record.mimeType = "application/pdf";
    Prefs().offscreenThumbs = 1;
    // With the PDF content type, SnapPage gives no picture, and the page's own headers take the
    // type.
    EXPECT_EQ(m_ocx.SnapPage(*pdf, record, 0), nullptr);
    EXPECT_EQ(pdf->GetHeaders().mimeType, "application/pdf");

    // No picture from the view: none.
    m_view.picture.reset();
    record.mimeType = "text/html";
    Prefs().offscreenThumbs = 0;
    EXPECT_EQ(m_ocx.SnapPage(*m_home, record, 0), nullptr);
}

TEST_F(BrowserOCXTest, ScriptLinksAndLinkElements)
{
    m_view.currentUrl = "http://h.test/a%20b.html";
    m_view.anchors = {"http://h.test/written.html", "http://h.test/known.html"};
    CPage* known = Found(m_home, "known.html", LinkNormal, 7, 3);
    ASSERT_NE(known, nullptr);
    size_t before = m_home->GetOutgoingLinks().size();
    m_ocx.AddBrowserLinks(*m_home); // not checking: nothing
    EXPECT_EQ(m_home->GetOutgoingLinks().size(), before);
    m_runState.Set(kRunChecking);
    m_ocx.AddBrowserLinks(*m_home);
    ASSERT_EQ(m_home->GetOutgoingLinks().size(), before + 1);
    const CLink& added = *m_home->GetOutgoingLinks().back();
    EXPECT_EQ(added.GetAbsoluteUrl(), "http://h.test/written.html");
    EXPECT_EQ(added.GetType(), LinkNormal);
    EXPECT_EQ(added.GetLine(), 1);

    // The view reports encoded hrefs. The match decodes them, so the link text "Café Menu.html"
    // finds index 1. The comparison keeps case, so "Y.html" finds nothing and "y.html" finds index
    // 2.
    m_view.links = {
        {"A", "http://h.test/x.html"}, {"AREA", "http://h.test/Caf%C3%A9%20Menu.html"}, {"A", "http://h.test/y.html"}};
    CLink area(LinkNormal, "Caf\xC3\xA9 Menu.html", m_home);
    CLink upper(LinkNormal, "Y.html", m_home);
    CLink lower(LinkNormal, "y.html", m_home);
    EXPECT_EQ(m_ocx.FindLinkElement(area), std::optional<size_t>(1));
    EXPECT_EQ(m_ocx.FindLinkElement(upper), std::nullopt);
    EXPECT_EQ(m_ocx.FindLinkElement(lower), std::optional<size_t>(2));
    // Only a browser showing the site map has elements.
    EXPECT_FALSE(m_ocx.HasElement(lower));
    // A first hook that answers true is what lets HasElement see the element; the empty hooks turn
    // it off again.
    SetBrowserShellHooks({[] { return true; }, {}, {}});
    EXPECT_TRUE(m_ocx.HasElement(lower));
    SetBrowserShellHooks({});

    m_ocx.DeleteCacheEntry("http://h.test/x.html");
    EXPECT_EQ(m_view.cacheClears, 1);
}

TEST_F(BrowserOCXTest, AViewThatGoesDuringAWaitIsNotUsedAgain)
{
    // A window closed while the browser object waits takes its view along: whatever the object
    // held of it must not be asked again.
    auto pump = std::make_shared<CHeadlessPump>();
    CScopedMessagePump installed(pump);
    // Each idle call during the wait unregisters the view, so the wait must notice and return
    // kWaitLoadFailed well within its 3000 limit.
    SetIdleHandler([](long) {
        RegisterVisibleView(nullptr);
        return false;
    });
    m_view.complete = 0;
    int64_t start = GetTickMs();
    EXPECT_EQ(m_ocx.WaitBusyFor(*m_home, 3000), kWaitLoadFailed);
    EXPECT_LT(GetTickMs() - start, 2000);
    SetIdleHandler({});

    SetBrowserShellHooks({[] { return true; }, {}, {}});
    m_view.complete = 1;
    m_view.links = {{"A", m_home->GetUrl().str()}};
    // Gone while the link collection is read, or while the element is focused.
    for (int goneAfterFocus : {0, 1}) {
        RegisterVisibleView(&m_view);
        m_view.focusCalls = 0;
        m_view.flashCalls = 0;
        m_view.duringQuery = [this, goneAfterFocus] {
            if (m_view.focusCalls == goneAfterFocus)
                RegisterVisibleView(nullptr);
        };
        m_ocx.HighlightElement(m_home->GetOwnLink());
        EXPECT_EQ(m_view.focusCalls, goneAfterFocus);
        EXPECT_EQ(m_view.flashCalls, 0);
    }
    SetBrowserShellHooks({});
    m_view.duringQuery = {};

    RegisterVisibleView(&m_view);
    m_view.currentUrl.clear();
    // The view goes during the download, so the load still returns HttpOk but makes no navigation.
    m_ocx.duringDownload = [] { RegisterVisibleView(nullptr); };
    EXPECT_EQ(Load(*m_home), Returned(HttpOk));
    EXPECT_TRUE(m_view.navigations.empty());
    m_ocx.duringDownload = {};
}

TEST_F(BrowserOCXTest, WithoutAViewEverythingIsEmpty)
{
    RegisterVisibleView(nullptr);
    CPageHeaders out;
    out.status = HttpOk;
    // The HttpOk set beforehand is replaced with HttpNotVisited, since no view could load the
    // page.
    m_ocx.LoadPage(out, *m_home, 0);
    EXPECT_EQ(out.status, HttpNotVisited);
    EXPECT_EQ(m_ocx.GetCurrentTitle(), "");
    EXPECT_EQ(m_ocx.GetCurrentURL(), "");
    EXPECT_EQ(m_ocx.GetBrowserWindow(), nullptr);
    EXPECT_FALSE(m_ocx.HasElement(m_home->GetOwnLink()));
    EXPECT_EQ(m_ocx.FindLinkElement(m_home->GetOwnLink()), std::nullopt);
    // With no view, nothing is loading, so the wait reports kWaitLoaded at once. The calls after
    // it need only return.
    EXPECT_EQ(m_ocx.WaitBusyFor(*m_home, 100), kWaitLoaded);
    m_ocx.HighlightElement(m_home->GetOwnLink());
    m_ocx.Refresh();
    m_ocx.WaitLoaded();
    m_ocx.DeleteCacheEntry("http://h.test/");
    m_ocx.AddBrowserLinks(*m_home);
    // The null engine has no renderer: no off-screen picture, and no view to snap.
    m_ocx.GetThumbnail().Create();
    EXPECT_FALSE(m_ocx.GetThumbnail().IsCreated());
    CPageHeaders record;
    record.mimeType = "text/html";
    EXPECT_EQ(m_ocx.SnapPage(*m_home, record, 0), nullptr);
}

TEST_F(BrowserOCXTest, CollectWithTheNullEngine)
{
    RegisterVisibleView(nullptr);
    m_ocx.GetThumbnail().Create();
    m_runState.Set(kRunChecking);
    Web().Clear();
    std::string url = "http://h.test/";
    m_browser.answers[url].body = "<html></html>";
    // The null engine reads no page, so the links come from m_pageLinks, keyed by the start
    // address.
    m_pageLinks[url] = {{LinkNormal, "a.html"}, {LinkNormal, "b.html"}};
    m_home = Start(url, ScopeMap, TraverseFull);
    ASSERT_NE(m_home, nullptr);
    EXPECT_NO_THROW(m_home->Collect());
    EXPECT_EQ(m_home->GetStatus(), HttpOk);
    EXPECT_EQ(OutgoingUrls(*m_home), (std::vector<std::string>{"http://h.test/a.html", "http://h.test/b.html"}));
    EXPECT_FALSE(m_home->HasThumbnailBitmap());
    // Every file the fake browser wrote for the crawl has been removed by the time Collect
    // returns.
    for (const std::string& file : m_browser.writtenFiles)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;

    // An update: what the page no longer links to leaves it.
    Web().SetTraverseKind(TraverseUpdate);
    // The refetch flag makes the update collect the page again; b.html, no longer listed, leaves
    // its outgoing links.
    m_home->SetFlag(kPageRefetch, true);
    m_pageLinks[url] = {{LinkNormal, "a.html"}};
    EXPECT_NO_THROW(m_home->Collect());
    EXPECT_EQ(OutgoingUrls(*m_home), std::vector<std::string>{"http://h.test/a.html"});
    for (const std::string& file : m_browser.writtenFiles)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
}
