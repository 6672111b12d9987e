// Named issues and the site-wide rules over a small fake web: AddPageIssue, what each check mode
// runs after a crawl, the page-weight limit, the end-of-crawl checks of error pages, and the
// benchmark record.
#include <gtest/gtest.h>

#include "RunnerTestSupport.h"
#include "checking/BenchmarkSet.h"
#include "crawl/CrawlModePlan.h"
#include "support/LogCapture.h"

using namespace checking_test;

namespace {

using Positions = std::vector<IssuePosition>;

// The rules of the site: two key phrases to find somewhere, a target page, broken links given to
// their referrers, and the program's own named rules.
const std::string kSiteRules = RuleDoc(
    RuleXml("AnySeo", "//p[contains(., /doc/@wsx-key-phrase%d)]", "want='anyPages'",
            "Phrase {/doc/@wsx-key-phrase%d} is on no page.", "range='wsx-key-phrase'") +
    RuleXml("Target", "//h1", "want='targetPage' targeturl='http://h.test/t.html'") +
    RuleXml("Broken", "/doc[@wsx-http-status='404']/wsx-linksin/wsx-link", "", "", "owner='referrer'") +
    RuleXml("ErrCheckPage", "", "", "Checked {/doc/@wsx-fullurl}", "type='ruleParser'") +
    RuleXml("ErrPageWeight", "", "", "", "type='ruleParser'") +
    "<rule ruleid='SeoThree'><predicate>//nothing</predicate><usedby category='SEO-1' priority='3'/></rule>" +
    "<rule ruleid='AccOne'><predicate>//nothing</predicate><usedby category='ACC-1' priority='1'/></rule>");

struct Site {
    CPage* start = nullptr;
    CPage* a = nullptr;
    CPage* gone = nullptr; // 404, linked from a at (12, 4)
};

class SiteRulesTest : public RunnerTest {
protected:
    // The start page (holding "alpha") and a page (holding "gamma") checked during a whole-site
    // traverse, and a broken link on the second page; the traverse over.
    Site CrawledSite()
    {
        Site site;
        site.start = StartSite("http://h.test/");
        site.a = PageWith(site.start, "http://h.test/a.html");
        site.gone = Found(site.a, "gone.html", LinkNormal, 12, 4);
        if (site.start == nullptr || site.a == nullptr || site.gone == nullptr)
            throw std::runtime_error("no site");
        site.gone->GetHeaders().status = HttpNotFound;
        WriteDownload(*site.start, Xhtml("<p>alpha</p>"));
        WriteDownload(*site.a, Xhtml("<p>gamma</p>"));
        for (CPage* page : {site.start, site.a}) {
            CValidator root;
            root.CheckPage(*page);
        }
        GetWeb().SetTraverseKind(TraverseNone);
        return site;
    }
    static size_t CountLinks(const CPage& page, int32_t type)
    {
        size_t count = 0;
        for (const auto& link : page.GetOutgoingLinks())
            count += link->GetType() == type ? 1 : 0;
        return count;
    }
};

} // namespace

TEST_F(SiteRulesTest, NamedIssuesGatherPositionsAndReadThePlainModel)
{
    LoadRules(RuleDoc(RuleXml("Named", "", "", "On {/doc/@wsx-fullurl}", "type='ruleParser'") +
                      RuleXml("Ignored", "", "", "", "type='ruleParser'") +
                      "<rule ruleid='Filtered' type='ruleParser'><usedby category='SEO-1' priority='2'/></rule>"));
    Prefs().ignoredRuleList.SetItems({"Ignored"});
    GetRuleSet().GetRuleClass("SEO").state = kRuleStateOff;
    CPage* start = StartSite("http://h.test/");

    for (const char* id : {"Unknown", "Ignored", "Filtered"})
        CValidator::AddPageIssue(id, start, 2, 2);
    CValidator::AddPageIssue("Named", nullptr, 2, 2);
    EXPECT_TRUE(start->GetIssues().empty());
    EXPECT_EQ(Rule("Ignored").pageCount + Rule("Filtered").pageCount, 0u);

    // Through the model's seam, as link extraction raises them.
    ::AddPageIssue("Named", *start, 3, 1);
    ::AddPageIssue("Named", *start, 9, 5);
    EXPECT_EQ(IssuesOf(*start),
              (std::vector<IssueTuple>{{"Named", Positions{{3, 1}, {9, 5}}, {"On http://h.test/"}, ""}}));
    EXPECT_EQ(Rule("Named").pageCount, 2u);
}

TEST_F(SiteRulesTest, EachCheckModeRunsItsSiteWideRules)
{
    LoadRules(kSiteRules);
    Prefs().seoKeywordList.SetItems({"alpha", "beta"});
    struct Case {
        int mode;
        std::vector<IssueTuple> onStart;
        size_t targetLinks;
    };
    const IssueTuple beta{"AnySeo", Positions{{1, 1}}, {"Phrase beta is on no page."}, ""};
    const IssueTuple checked{"ErrCheckPage", Positions{{1, 1}}, {"Checked http://h.test/"}, ""};
    const Case cases[] = {
        {CrawlCheckSite, {beta}, 1},
        {CrawlCheckPage, {checked}, 1},
        {CrawlCheckPageAndLinks, {}, 1},
        {CrawlRebuild, {beta}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GetRuleSet().ResetRules(false);
        Site site = CrawledSite();
        CValidator root;
        root.CheckGlobalRules(*site.start, c.mode);

        EXPECT_EQ(IssuesOf(*site.start), c.onStart);
        // The start page's check during the traverse entered the target once, in its first phase.
        EXPECT_EQ(CountLinks(*site.start, LinkTargetPage), c.targetLinks);
        EXPECT_EQ(Rule("AnySeo").GetRangeResult(1), site.start);
        // The error page got its page rules now: its broken link is on the referring page.
        const std::string goneUrl = site.gone->GetUrl().str();
        EXPECT_EQ(IssuesOf(*site.a), (std::vector<IssueTuple>{{"Broken", Positions{{12, 4}}, {""}, goneUrl}}));
    }
}

TEST_F(SiteRulesTest, TargetsAndUnsatisfiedItemsAreEnteredOnce)
{
    LoadRules(kSiteRules);
    Prefs().seoKeywordList.SetItems({"alpha", "beta"});
    CPage* start = StartSite("http://h.test/");
    GetWeb().SetTraverseKind(TraverseNone);

    // Nothing was checked: the whole-site pass links the target from the start page; a second
    // pass (an update keeps the start page's issues) replaces its any-pages issues.
    for (int pass = 1; pass <= 2; ++pass) {
        CValidator root;
        root.CheckGlobalRules(*start, CrawlCheckSite);
        EXPECT_EQ(CountLinks(*start, LinkTargetPage), 1u) << pass;
        EXPECT_EQ(IssueIds(*start), (std::vector<std::string>{"AnySeo", "AnySeo"})) << pass;
        EXPECT_EQ(Rule("AnySeo").pageCount, 2u) << pass;
    }
    ASSERT_NE(PageAt("http://h.test/t.html"), nullptr);
}

// A target written relative to the site ("/robots.txt") is the same address as seen from the
// start page: the start page's check and the pass after the crawl enter it once. A target that
// answers 404 is judged by its own rule only; the start page does not link to it, so no broken
// link of the start page comes of it.
TEST_F(SiteRulesTest, ARelativeTargetIsEnteredOnceAndJudgedByItsRuleAlone)
{
    LoadRules(RuleDoc(RuleXml("NoTarget", "/doc[@wsx-http-status!=404]", "want='targetPage' targeturl='/t.txt'") +
                      RuleXml("Broken", "/doc[@wsx-http-status='404']/wsx-linksin/wsx-link", "", "", "owner='referrer'")));
    Site site = CrawledSite();
    EXPECT_EQ(CountLinks(*site.start, LinkTargetPage), 1u);
    CPage* target = PageAt("http://h.test/t.txt");
    ASSERT_NE(target, nullptr);
    target->GetHeaders().status = HttpNotFound;
    CValidator root;
    root.CheckGlobalRules(*site.start, CrawlCheckSite);
    EXPECT_EQ(CountLinks(*site.start, LinkTargetPage), 1u);
    EXPECT_EQ(IssueIds(*target), (std::vector<std::string>{"NoTarget"}));
    EXPECT_TRUE(IssueIds(*site.start).empty()) << ::testing::PrintToString(IssueIds(*site.start));
}

TEST_F(SiteRulesTest, ThePageWeightLimitCountsHtmlPagesOnly)
{
    LoadRules(kSiteRules);
    CPage* start = StartSite("http://h.test/");
    CPage* picture = PageWith(start, "http://h.test/i.png");
    picture->GetHeaders().SetContentType("image/png");
    picture->GetHeaders().contentLength = 5000;
    start->GetHeaders().contentLength = 2000;
    struct Case {
        int32_t limit;
        std::vector<std::string> onStart;
    };
    const Case cases[] = {{0, {}}, {2000, {}}, {1000, {"ErrPageWeight"}}};
    for (const Case& c : cases) {
        Prefs().maxPageWeight = c.limit;
        start->GetIssues().clear();
        CValidator root;
        root.CheckPageWeight(*start);
        root.CheckPageWeight(*picture);
        EXPECT_EQ(IssueIds(*start), c.onStart) << c.limit;
        EXPECT_TRUE(picture->GetIssues().empty());
    }
}

TEST_F(SiteRulesTest, AFailingErrorPageIsLoggedAndTheOthersAreChecked)
{
    LoadRules(kSiteRules);
    Site site = CrawledSite();
    CPage* second = Found(site.start, "gone2.html", LinkNormal, 30, 1);
    second->GetHeaders().status = HttpNotFound;
    for (CPage* page : {site.gone, second})
        page->GetHeaders().SetContentType("text/html");
    // The html checker cannot be made for the first error page.
    ScopedChecker failing("html", [&site](CValidator& creator) -> std::unique_ptr<CValidator> {
        if (creator.GetPage() == site.gone)
            throw new CMsgError("the checker cannot start", 0xE000A, QV_SOURCE_FILE, __LINE__);
        return std::make_unique<CMirrorChecker>(creator);
    });
    LogCapture log(LOG_ERRORS);
    CValidator root;
    root.CheckGlobalRules(*site.start, CrawlCheckSite);

    EXPECT_NE(log.Read().find("CValidator::CheckPageWeight: " + site.gone->GetUrl().str() + " left out"),
              std::string::npos);
    EXPECT_TRUE(site.a->GetIssues().empty());
    EXPECT_EQ(IssueIds(*site.start), (std::vector<std::string>{"Broken"}));
    EXPECT_EQ(GetBenchmarkSet(*GetWeb().GetCheckSettings())->GetRecent().size(), 1u);

    // Running out of memory ends the pass.
    ScopedChecker full("html", [](CValidator&) -> std::unique_ptr<CValidator> {
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    });
    EXPECT_TRUE(ThrowsError<CMemFullError>([&] { root.CheckGlobalRules(*site.start, CrawlCheckSite); }));
}

TEST_F(SiteRulesTest, TheBenchmarkRecordCountsPagesByWorstPriority)
{
    LoadRules(kSiteRules);
    Site site = CrawledSite();
    for (CPage* page : {site.start, site.a, site.gone})
        page->GetIssues().clear();
    site.start->GetIssues() = {IssueOf(&Rule("AccOne")), IssueOf(&Rule("SeoThree")), IssueOf(nullptr)};
    site.a->GetIssues() = {IssueOf(&Rule("SeoThree"))};
    auto fragment = std::make_unique<CXmlDoc>();
    fragment->LoadXML("<wsx-img/>");
    site.a->SetCachedFragment(std::move(fragment), 10);
    site.a->UseCachedFragment();
    FILETIME before = GetSystemFileTime();

    RecordBenchmark(false);

    const CBenchmarkSet* history = GetBenchmarkSet(*GetWeb().GetCheckSettings());
    ASSERT_EQ(history->GetRecent().size(), 1u);
    const CBenchmark& record = history->GetRecent().back();
    EXPECT_GE(record.timestamp, before);
    EXPECT_FALSE(record.fullCheck);
    EXPECT_EQ(record.pages, 4u); // with the target page the start page's check entered
    EXPECT_EQ(record.priorityPages, (std::array<uint32_t, 6>{1, 0, 1, 0, 0, 0}));
    using ClassPages = std::map<std::string, uint32_t>;
    EXPECT_EQ(record.classPages[0], (ClassPages{{"ACC", 1}}));
    EXPECT_EQ(record.classPages[2], (ClassPages{{"SEO", 2}}));
    for (size_t priority : {1u, 3u, 4u, 5u})
        EXPECT_TRUE(record.classPages[priority].empty()) << priority;
    EXPECT_FALSE(site.a->HasCachedFragment());
}
