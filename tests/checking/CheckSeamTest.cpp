// The page check behind the site model's seam: a whole crawl of a small site on the loopback
// server, with the real fetcher and link extractor, reaches CheckPage through CPage::Check for
// every page of the main site that a checker handles, and for nothing else; the issues the
// crawl raised on a page while reading its links survive the page's check.
#include <gtest/gtest.h>

#include <algorithm>

#include "LoopbackCheckTest.h"

using namespace checking_test;

namespace {

constexpr const char* kHost = kLoopbackHost;
constexpr char kOtherHost[] = "css.qtest.localhost";

// A style-sheet checker that only counts its runs.
class CountingChecker : public CValidator {
public:
    explicit CountingChecker(CValidator& creator) : CValidator(creator) {}
    std::string GetKind() const override { return "css"; }
    void ParseMimeType(const std::string&, std::string_view) override { ++s_runs; }
    static inline int s_runs = 0;
};

class CheckSeamTest : public LoopbackCheckTest {
protected:
    void SetUp() override
    {
        LoopbackCheckTest::SetUp();
        CountingChecker::s_runs = 0;
    }
};

} // namespace

TEST_F(CheckSeamTest, ACrawlChecksEachPageOfTheMainSiteOnce)
{
    ScopedChecker css("css", [](CValidator& creator) { return std::make_unique<CountingChecker>(creator); });
    CRule& blocked = MakeRule("ErrCrawlBlockedByPrefs");
    RaiseNamedIssuesOnPages();
    Prefs().blockedUrlList.SetItems({Url("/private/*")});
    Serve(kHost, "/", "text/html",
          Xhtml("<p><a href=\"a.html\">a</a> <a href=\"b.html\">b</a> <img src=\"i.png\" alt=\"\" /></p>\n"
                "<p><a href=\"" + Url("/s.css", kOtherHost) + "\">style</a></p>\n"
                "<p><a href=\"private/x.html\">private</a></p>"));
    Serve(kHost, "/a.html", "text/html", Xhtml("<p><a href=\"b.html\">b</a> <a href=\"/\">home</a></p>"));
    Serve(kHost, "/b.html", "text/html", Xhtml("<p>end</p>"));
    Serve(kHost, "/i.png", "image/png", "PNG");
    Serve(kOtherHost, "/s.css", "text/css", "p { color: red }");

    m_runState.Set(kRunChecking);
    CCrawler(Url("/")).Crawl(CrawlCheckSite);

    std::vector<std::string> checked = GetMirrorOptions().checkedUrls;
    std::sort(checked.begin(), checked.end());
    EXPECT_EQ(checked, (std::vector<std::string>{Url("/"), Url("/a.html"), Url("/b.html")}));
    EXPECT_EQ(CountingChecker::s_runs, 0);
    CPage* sheet = PageAt(Url("/s.css", kOtherHost));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetStatus(), HttpOk);
    CPage* start = PageAt(Url("/"));
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->GetIssues().size(), 1u);
    EXPECT_EQ(start->GetIssues()[0].rule, &blocked);
    ASSERT_EQ(start->GetIssues()[0].positions.size(), 1u);
    EXPECT_EQ(start->GetIssues()[0].positions[0].line, 6);
    EXPECT_EQ(PageAt(Url("/private/x.html")), nullptr);
}
