// The page rules over hand-written page models: what each want makes of a selection, broken
// predicates, the two phases and the limited mode, the ignore meta tags, range items, issues
// given to referring pages, counts, parse-link rules and the rules' timers.
#include <gtest/gtest.h>

#include "RunnerTestSupport.h"
#include "support/LogCapture.h"

using namespace checking_test;

namespace {

// A page with two images without alt (lines 4 and 6), one with, and a paragraph.
constexpr std::string_view kImagesModel =
    "<doc wsx-fullurl='x'><body wsx-line='3' wsx-col='1'>"
    "<img wsx-line='4' wsx-col='5' src='a.png'/><p wsx-line='5' wsx-col='2'>text</p>"
    "<img wsx-line='6' wsx-col='7' src='b.png'/><img wsx-line='8' wsx-col='1' alt='x'/></body></doc>";
// With only the doc element and its address attribute, this model gives every element-searching
// predicate an empty selection, which is what makes the all-pages and target-page rules fire
// below.
constexpr std::string_view kEmptyModel = "<doc wsx-fullurl='x'/>";

using Positions = std::vector<IssuePosition>;

} // namespace

// Four wants meet one selection. Page rules raise one issue per selection, with a position per
// selected node. All-pages and target-page rules raise an issue on an empty selection. Any-pages
// rules raise nothing but record the first page that satisfies them.
TEST_F(RunnerTest, EachWantReadsTheSelectionItsOwnWay)
{
    // The argument after the id and predicate is attribute text for the rule element; PageImg,
    // given none, behaves as a page rule here.
    LoadRules(RuleDoc(RuleXml("PageImg", "//img[not(@alt)]") + RuleXml("AllH1", "//h1", "want='allPages'") +
                      RuleXml("AnyP", "//p", "want='anyPages'") +
                      RuleXml("TargetH1", "//h1", "want='targetPage' targeturl='http://h.test/t.html'")));
    CPage* start = StartSite("http://h.test/");
    CPage* target = PageWith(start, "http://h.test/t.html");
    CPage* relative = PageWith(start, "u.html");
    // This page carries a 404 status, so it exercises the error-status path further down.
    CPage* missing = PageWith(start, "http://h.test/gone.html", HttpNotFound);
    ASSERT_TRUE(start && target && relative && missing);

    CheckModel(*start, kImagesModel);
    // The images model has no h1, so AllH1 hits with the single position 1:1. PageImg gathers the
    // two img elements lacking alt, at 4:5 and 6:7, into one issue; the img at 8:1 carries alt and
    // is not selected.
    EXPECT_EQ(IssuesOf(*start), (std::vector<IssueTuple>{{"AllH1", Positions{{1, 1}}, {""}, ""},
                                                         {"PageImg", Positions{{4, 5}, {6, 7}}, {""}, ""}}));
    // The paragraph satisfies AnyP, so item 1 of its range holds the start page and no issue
    // appears.
    EXPECT_EQ(Rule("AnyP").GetRangeResult(1), start);

    // The target page is the one whose address as written is the rule's; it hits only when the
    // predicate finds nothing there.
    CheckModel(*target, kEmptyModel);
    // The empty model has no h1, so AllH1 hits as on any page, and TargetH1 hits because this
    // page's address equals the rule's targeturl.
    EXPECT_EQ(IssueIds(*target), (std::vector<std::string>{"AllH1", "TargetH1"}));
    CheckModel(*relative, "<doc><p/></doc>");
    // This page has a p but no h1 and is not the target, so only AllH1 hits.
    EXPECT_EQ(IssueIds(*relative), (std::vector<std::string>{"AllH1"}));
    EXPECT_EQ(Rule("AnyP").GetRangeResult(1), start) << "the first page is recorded once";

    // A page with an error status runs only page and target-page rules.
    CheckModel(*missing, kImagesModel);
    // The error page keeps PageImg but loses AllH1, although it has no h1; TargetH1 does not hit
    // because the page's address is not its target.
    EXPECT_EQ(IssueIds(*missing), (std::vector<std::string>{"PageImg"}));
    // Counts follow the issues raised: PageImg on start and missing (2), AllH1 on start, target
    // and relative (3), TargetH1 on target only (1), and AnyP none, since recording a satisfying
    // page raises no issue.
    EXPECT_EQ(Rule("PageImg").pageCount, 2u);
    EXPECT_EQ(Rule("AllH1").pageCount, 3u);
    EXPECT_EQ(Rule("AnyP").pageCount, 0u);
    EXPECT_EQ(Rule("TargetH1").pageCount, 1u);
    // A rule's issue is no markup fault: the page keeps its status.
    EXPECT_EQ(start->GetStatus(), HttpOk);
}

// Twelve rules, Broken1 to Broken12, pair each of three unusable texts with each of four wants;
// none may hit, not even the wants that hit on an empty selection.
TEST_F(RunnerTest, BrokenPredicatesNeverHitAndAreLoggedOncePerText)
{
    // The second text is escaped for the rule XML, so the predicate read is count(//p) > 0, which
    // yields a number rather than nodes; the first does not parse and the third is empty.
    const std::string texts[] = {"//p[", "count(//p) &gt; 0", ""};
    const std::string wants[] = {"want='page'", "want='allPages'", "want='anyPages'",
                                 "want='targetPage' targeturl='http://h.test/'"};
    std::string rules;
    int number = 0;
    for (const std::string& text : texts)
        for (const std::string& want : wants)
            rules += RuleXml("Broken" + std::to_string(++number), text, want);
    LoadRules(RuleDoc(rules));
    CPage* start = StartSite("http://h.test/");
    CPage* other = PageWith(start, "http://h.test/o.html");
    // The capture opens before the checks so that it holds every error they log.
    LogCapture log(LOG_ERRORS);

    CheckModel(*start, kImagesModel);
    CheckModel(*other, kEmptyModel);

    EXPECT_TRUE(start->GetIssues().empty());
    EXPECT_TRUE(other->GetIssues().empty());
    // Even the any-pages rules record no page, although the start page has paragraphs.
    for (const auto& [id, rule] : GetRuleSet().GetRules()) {
        EXPECT_EQ(rule->pageCount, 0u) << id;
        EXPECT_EQ(rule->GetRangeResult(1), nullptr) << id;
    }
    std::string text = log.Read();
    // Each text is logged once, though four rules use it and two pages are checked.
    EXPECT_EQ(Count(text, "the XPath \"//p[\""), 1u) << text;
    EXPECT_EQ(Count(text, "the XPath \"count(//p) > 0\""), 1u) << text;
    EXPECT_EQ(Count(text, "the XPath \"\""), 1u) << text;
}

// The derived rules' predicates run over /doc/issues, where the issues of phase zero and the
// checker's issues appear as nodes.
TEST_F(RunnerTest, DerivedRulesSeeTheIssuesOfPhaseZeroAndOfTheCheckers)
{
    LoadRules(RuleDoc(RuleXml("PageImg", "//img[not(@alt)]") +
                      RuleXml("Parser", "//img", "", "", "type='ruleParser'") +
                      RuleXml("FromImg", "/doc/issues/issue[rule/@ruleid='PageImg']", "type='derived'") +
                      RuleXml("FromParser", "/doc/issues/issue[rule/@ruleid='Parser']", "type='derived'") +
                      RuleXml("OnlyFirst", "//img", "type='derived'")));
    CPage* start = StartSite("http://h.test/");
    CValidator root;
    Adopt(root, *start, kImagesModel);
    // This stands for a checker's finding at 9:9 and is added before CheckRules; its rule is of
    // type ruleParser.
    root.AddIssue(IssueOf(&Rule("Parser")), 9, 9);
    // FromImg selects PageImg's one issue and gets 4:5, the first of its two positions; FromParser
    // gets 9:9. OnlyFirst selects //img in this phase and covers all three images, including the
    // one with alt. The Parser issue's detail list is empty, unlike the evaluated rules' single
    // empty string.
    root.CheckRules(RuleMode::Full);

    // The kind-1 rule is never evaluated: its one issue is the checker's.
    EXPECT_EQ(IssuesOf(*start), (std::vector<IssueTuple>{{"PageImg", Positions{{4, 5}, {6, 7}}, {""}, ""},
                                                         {"Parser", Positions{{9, 9}}, {}, ""},
                                                         {"FromImg", Positions{{4, 5}}, {""}, ""},
                                                         {"FromParser", Positions{{9, 9}}, {""}, ""},
                                                         {"OnlyFirst", Positions{{4, 5}, {6, 7}, {8, 1}}, {""}, ""}}));
}

TEST_F(RunnerTest, TheLimitedModeRunsFlaggedRulesAndEveryParseLinkRule)
{
    // In IgnoreLimitsOnly only Flagged of the two rules runs, while the parselink record still
    // runs.
    LoadRules(RuleDoc(RuleXml("Flagged", "//img", "", "", "ignorelimits='true'") + RuleXml("Plain", "//img") +
                      "<parselink link-type='3' expected-mime-type='image/png'><node-path>//img</node-path>"
                      "<value-expr>@src</value-expr></parselink>"));
    CPage* start = StartSite("http://h.test/");
    CheckModel(*start, kImagesModel, RuleMode::IgnoreLimitsOnly);
    EXPECT_EQ(IssueIds(*start), (std::vector<std::string>{"Flagged"}));
    // The links come from the two img elements with src, resolved against the start address; the
    // third img has no src and adds none.
    EXPECT_EQ(OutgoingUrls(*start), (std::vector<std::string>{"http://h.test/a.png", "http://h.test/b.png"}));
}

TEST_F(RunnerTest, PageMetaTagsSuppressRulesOnTheirPageOnly)
{
    LoadRules(RuleDoc(RuleXml("Rule", "//p") + RuleXml("RuleA", "//p") + RuleXml("RuleAB", "//p") +
                      RuleXml("RuleB", "//p") + RuleXml("RuleC", "//nothing")));
    // The ids in both settings lists name no loaded rule; they only show that the tags leave the
    // lists as they were.
    Prefs().ignoredRuleList.SetItems({"Other", "Else"});
    CPage* start = StartSite("http://h.test/");
    CPage* next = PageWith(start, "http://h.test/n.html");
    GetWeb().GetCheckSettings()->ignoredRuleList.SetItems({"Mine"});

    CValidator root;
    // The tag content is a space-separated list matched by whole id: Rule and RuleAB share a
    // prefix with named rules, yet RuleAB still hits.
    Adopt(root, *start,
          "<doc><meta name='QuorVale-IgnoreRule-Page' content='RuleA RuleB RuleC'/><p wsx-line='2' wsx-col='1'/></doc>");
    // A checker's issue of a rule the page's tag names goes with the tag.
    root.AddIssue(IssueOf(&Rule("RuleC")), 3, 1);
    // RuleC's predicate finds nothing, so its only issue is the added one, and the tag drops that
    // as well.
    root.CheckRules(RuleMode::Full);
    EXPECT_EQ(IssueIds(*start), (std::vector<std::string>{"RuleAB"}));

    CValidator nextRoot;
    Adopt(nextRoot, *next, "<doc><p wsx-line='2' wsx-col='1'/></doc>");
    nextRoot.AddIssue(IssueOf(&Rule("RuleC")), 3, 1);
    nextRoot.CheckRules(RuleMode::Full);
    // Without a tag every //p rule hits at 2:1 and the added RuleC issue stays, so the start
    // page's tag did not carry over.
    EXPECT_EQ(IssueIds(*next), (std::vector<std::string>{"Rule", "RuleA", "RuleAB", "RuleB", "RuleC"}));
    for (const char* id : {"Rule", "RuleA", "RuleB", "RuleC"})
        EXPECT_EQ(Rule(id).GetIgnoreState(), kRuleEnabled) << id;
    // The tags never touch the lists.
    EXPECT_EQ(Prefs().ignoredRuleList.GetItems(), (std::vector<std::string>{"Other", "Else"}));
    EXPECT_EQ(GetWeb().GetCheckSettings()->ignoredRuleList.GetItems(), (std::vector<std::string>{"Mine"}));
}

TEST_F(RunnerTest, SiteMetaTagsHoldUntilTheNextCheck)
{
    LoadRules(RuleDoc(RuleXml("RuleA", "//p") + RuleXml("RuleB", "//p")));
    CPage* start = StartSite("http://h.test/");
    std::vector<CPage*> pages{start};
    // Three more pages, 1.html to 3.html, make four in all; the fourth is checked only after the
    // reset.
    for (int i = 1; i <= 3; ++i)
        pages.push_back(PageWith(start, "http://h.test/" + std::to_string(i) + ".html"));

    // The first page names RuleA in both tags: the site tag outlasts the page.
    CheckModel(*pages[0], "<doc><meta name='quorvale-ignorerule-site' content='RuleA'/>"
                          "<meta name='QUORVALE-IGNORERULE-PAGE' content='RuleA'/><p/></doc>");
    // These pages carry no tags, yet RuleA stays off. The site tag lasts past its own page, and
    // tag names match in any letter case.
    CheckModel(*pages[1], "<doc><p/></doc>");
    CheckModel(*pages[2], "<doc><p/></doc>");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(IssueIds(*pages[static_cast<size_t>(i)]), (std::vector<std::string>{"RuleB"})) << i;
    // The site-tag state is the one reported, although both tags named RuleA on the first page.
    EXPECT_EQ(Rule("RuleA").GetIgnoreState(), kRuleIgnoredBySiteTag);

    // ResetRules(false) stands for the start of a new check and ends the site tag's hold.
    GetRuleSet().ResetRules(false);
    CheckModel(*pages[3], "<doc><p/></doc>");
    EXPECT_EQ(IssueIds(*pages[3]), (std::vector<std::string>{"RuleA", "RuleB"}));
    // The site tag was never written to the global list.
    EXPECT_TRUE(Prefs().ignoredRuleList.GetItems().empty());
}

TEST_F(RunnerTest, RangeItemsFillThePredicateAndTheDetail)
{
    // Seo has one item per key phrase and Five one per location count, five in all. Each item's
    // number replaces %d in the predicate and the detail, and %% becomes %.
    LoadRules(RuleDoc(RuleXml("Seo", "//p[@n='%d']", "", "item %d of %%", "range='wsx-key-phrase'") +
                      RuleXml("Five", "//p[@n='%d']", "", "%d", "range='location-count'")));
    CPage* start = StartSite("http://h.test/");
    constexpr std::string_view kModel =
        "<doc><p n='2' wsx-line='2' wsx-col='1'/><p n='5' wsx-line='5' wsx-col='1'/></doc>";

    struct Case {
        std::vector<std::string> phrases;
        uint64_t evaluations;
        std::vector<IssueTuple> issues;
    };
    // In the first case Seo runs items 1 and 2, of which only //p[@n='2'] selects, giving "item 2
    // of %". Five runs items 1 to 5 and hits for 2 and 5 only, so there are 2 + 5 = 7 evaluations.
    const Case cases[] = {
        {{"alpha", "beta"},
         7,
         {{"Five", Positions{{2, 1}}, {"2"}, ""},
          {"Five", Positions{{5, 1}}, {"5"}, ""},
          {"Seo", Positions{{2, 1}}, {"item 2 of %"}, ""}}},
        // Without key phrases the range has no item: the rule never runs.
        {{}, 5, {{"Five", Positions{{2, 1}}, {"2"}, ""}, {"Five", Positions{{5, 1}}, {"5"}, ""}}},
    };
    for (const Case& c : cases) {
        Prefs().seoKeywordList.SetItems(c.phrases);
        // Issues and statistics are cleared, so the second case counts only its own check.
        start->GetIssues().clear();
        GetRuleRunStats() = {};
        CheckModel(*start, kModel);
        EXPECT_EQ(GetRuleRunStats().evaluations, c.evaluations);
        EXPECT_EQ(IssuesOf(*start), c.issues);
    }
}

TEST_F(RunnerTest, ReferrerRulesGiveTheIssueToTheReferringPage)
{
    // Broken selects the wsx-link entries under a 404 page's incoming-link list; Attrs selects
    // full-url attributes, not elements.
    LoadRules(RuleDoc(RuleXml("Broken", "/doc[@wsx-http-status='404']/wsx-linksin/wsx-link", "", "",
                              "owner='referrer'") +
                      RuleXml("Attrs", "//wsx-link/@full-url", "", "", "owner='referrer'")));
    CPage* start = StartSite("http://h.test/");
    CPage* a = PageWith(start, "http://h.test/a.html");
    CPage* gone = Found(a, "gone.html", LinkNormal, 12, 4);
    ASSERT_NE(gone, nullptr);
    Found(start, "gone.html", LinkNormal, 20, 9);
    // The status is set after the links, so the page's model carries 404.
    gone->GetHeaders().status = HttpNotFound;

    // The model of the error page names its referrers: each gets a copy at its link.
    CValidator root;
    // Each referrer gets a copy at its own link position, with the error page's address as the
    // tuple's last element.
    root.CheckPage(*gone);
    const std::string goneUrl = gone->GetUrl().str();
    EXPECT_EQ(IssuesOf(*a), (std::vector<IssueTuple>{{"Broken", Positions{{12, 4}}, {""}, goneUrl}}));
    EXPECT_EQ(IssuesOf(*start), (std::vector<IssueTuple>{{"Broken", Positions{{20, 9}}, {""}, goneUrl}}));
    EXPECT_TRUE(gone->GetIssues().empty());
    // Two copies, two counts; a hit on attributes alone places nothing and counts nothing.
    EXPECT_EQ(Rule("Broken").pageCount, 2u);
    EXPECT_EQ(Rule("Attrs").pageCount, 0u);

    // An id naming no page falls back to the page the checked page was found on; without that,
    // the node is skipped.
    a->GetIssues().clear();
    // The link node names page id 9999 through referrer-pageid.
    const std::string forged = "<doc wsx-http-status='404'><wsx-linksin><wsx-link wsx-line='3' wsx-col='2' "
                               "referrer-pageid='9999'/></wsx-linksin></doc>";
    // Checked as gone, the node falls back to a, where gone was first found, and the copy takes
    // the node's own 3:2.
    CheckModel(*gone, forged);
    EXPECT_EQ(IssuesOf(*a), (std::vector<IssueTuple>{{"Broken", Positions{{3, 2}}, {""}, goneUrl}}));
    start->GetIssues().clear();
    // The start page was found on no page, so the same node has nowhere to go.
    CheckModel(*start, forged);
    EXPECT_TRUE(start->GetIssues().empty());
    // Only the one placed copy adds to the count, taking it from 2 to 3.
    EXPECT_EQ(Rule("Broken").pageCount, 3u);
}

TEST_F(RunnerTest, ParseLinkRulesAddLinksAtTheirNodesOutsideInlineResources)
{
    // The iframe record has link type 2, parse-inline and text/html. The link record has type 3
    // and text/css, with a value expression that yields the href as a string.
    LoadRules(RuleDoc("<parselink link-type='2' parse-inline='true' expected-mime-type='text/html'>"
                      "<node-path>//iframe[@src]</node-path><value-expr>@src</value-expr></parselink>"
                      "<parselink link-type='3' expected-mime-type='text/css'><node-path>//link[@href]</node-path>"
                      "<value-expr>concat('', @href)</value-expr></parselink>"));
    CPage* start = StartSite("http://h.test/");
    WriteDownload(*start, Xhtml("<p><link href=\"s.css\"/></p>\n<iframe src=\"f.html\"></iframe>"));
    // The framed page's body is served by the test browser, so checking start fetches it inline.
    m_browser.answers["http://h.test/f.html"].body = Xhtml("<p><link href=\"inner.css\"/></p>");

    CValidator root;
    root.CheckPage(*start);

    // f.html comes from the iframe record as a frame link and s.css from the link record as an
    // embedded link.
    ASSERT_EQ(OutgoingUrls(*start), (std::vector<std::string>{"http://h.test/f.html", "http://h.test/s.css"}));
    const CLink& sheet = *start->GetOutgoingLinks()[1];
    EXPECT_EQ(sheet.GetType(), LinkEmbedded);
    EXPECT_EQ(sheet.GetLine(), 4);
    EXPECT_EQ(sheet.GetTargetPage()->GetExpectedMimeType().str(), "text/css");
    EXPECT_EQ(start->GetOutgoingLinks()[0]->GetType(), LinkFrame);
    // The framed page's link was mirrored in place, but only the framed page's own check adds it.
    EXPECT_EQ(Select(root, "//wsx-iframe//link").size(), 1u);
    EXPECT_EQ(PageAt("http://h.test/inner.css"), nullptr);

    // A selected element without a position adds nothing.
    CValidator plain;
    // One link has no wsx-line and the other has wsx-line but no wsx-col; neither adds a link, so
    // the two from the earlier check remain.
    Adopt(plain, *start, "<doc><link href='nopos.css'/><link href='x.css' wsx-line='1'/></doc>");
    plain.CheckRules(RuleMode::Full);
    EXPECT_EQ(start->GetOutgoingLinks().size(), 2u);
}

TEST_F(RunnerTest, RuleTimersCountOnlyWhileTheLogIsOn)
{
    LoadRules(RuleDoc(RuleXml("Hit", "//img") + RuleXml("Miss", "//h1") + RuleXml("Off", "//p")));
    Prefs().ignoredRuleList.SetItems({"Off"});
    CPage* start = StartSite("http://h.test/");
    // It is static so that the captureless lambda can use it; each call adds 10, so any timed span
    // is positive.
    static int64_t s_ticks = 0;
    SetPerfCounterSource([] { return s_ticks += 10; });

    // Without LOG_TIMINGS the totals stay at zero.
    CheckModel(*start, kImagesModel);
    for (const char* id : {"Hit", "Miss", "Off"})
        EXPECT_EQ(Rule(id).timer.total, 0) << id;
    {
        LogCapture log(LOG_TIMINGS);
        CheckModel(*start, kImagesModel);
    }
    // Miss selects nothing but is still timed; Off is on the global ignore list and is never
    // timed.
    EXPECT_GT(Rule("Hit").timer.total, 0);
    EXPECT_GT(Rule("Miss").timer.total, 0);
    EXPECT_EQ(Rule("Off").timer.total, 0);
}
