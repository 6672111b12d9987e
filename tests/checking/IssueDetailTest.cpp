// Issue details: "%d" and "%%", expressions replaced by escaped values that are never scanned
// again, links only to pages of the check and to web addresses, and look-ups that send nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../fuzz/IssueDetailFuzz.h"
#include "RunnerTestSupport.h"
#include "support/FileBytes.h"
#include "crawl/HeadlessFetcher.h"
#include "support/LoopbackServer.h"

using namespace checking_test;

namespace {

// Fixture for the issue-detail tests, built on the runner fixture so that rules, sites and pages
// come from its helpers.
class IssueDetailTest : public RunnerTest {
protected:
    // The detail text the rule's detail gives for item over the root's model.
    static std::string Detail(CRule& rule, std::string detail, const CValidator& root, int item = 1)
    {
        // The same rule is reused for every case, so each call overwrites its detail before
        // formatting.
        rule.detail = std::move(detail);
        CIssue issue;
        issue.rule = &rule;
        // Fills issue.details from the rule's detail, with item standing for "%d" and expressions
        // evaluated over the root's model.
        CValidator::FormatIssueDetail(issue, item, root);
        // One text is the normal result; any other count is returned as "(N texts)" so that a
        // failed comparison shows how many there were.
        return issue.details.size() == 1 ? issue.details[0] : "(" + std::to_string(issue.details.size()) + " texts)";
    }
};

} // namespace

TEST_F(IssueDetailTest, ExpressionsBecomeEscapedValuesAndLinksOnlyWhereSafe)
{
    CRule& rule = MakeRule("Detail");
    CPage* start = StartSite("http://h.test/");
    CPage* known = PageWith(start, "http://h.test/k.html");
    ASSERT_NE(known, nullptr);
    CValidator root;
    Adopt(root, *start,
          "<doc x='{/doc/@y}' y='Y' known='http://h.test/k.html' web='http://other.test/x?a=1&amp;b=2' "
          "js='javascript:alert(1)' mixed='JaVaScRiPt:alert(1)' blank=' http://x' data='data:text/html,1' "
          "file='file:///etc/passwd' q=\"it's &quot;q&quot;\"><title>a&lt;b</title><h1>H</h1></doc>");
    // A known page of the check is linked through a viewSource call with its page id rather than
    // through an href, followed by a separator span.
    const std::string view = "<a href='#' onkeypress='this.click()' onclick='viewSource( " +
                             std::to_string(known->GetPageId()) +
                             ", 0, 0 )' class='viewsource'>http://h.test/k.html</a><span class='accessible'>,</span>";

    struct Case {
        std::string detail;
        std::string expected;
    };
    // "{/doc/@x}" gives "{/doc/@y}": the value is not evaluated again. Only http addresses become
    // links; javascript: in any case, data:, file: and a leading space stay text. With one h1,
    // count(//h1) * 1.5 is 1.5. "%d" is the item (3) and "%%" is one "%"; other % forms stay as
    // written. The expected values show an expression running from "{" to the first "}": in
    // "{a{b}c}" the expression "a{b" fails and gives "", leaving "c}".
    const Case cases[] = {
        {"Title: {//title}.", "Title: a&#60;b."},
        {"{//title}{//h1}", "a&#60;bH"},
        {"{/doc/@x}", "{/doc/@y}"},
        {"{/doc/@q}", "it&#39;s &#34;q&#34;"},
        {"{count(//h1) * 1.5}", "1.5"},
        {"{#/doc/@known}", view},
        {"{#/doc/@web}", "<a href='http://other.test/x?a=1&#38;b=2'>http://other.test/x?a=1&#38;b=2</a>"},
        {"{#/doc/@js}", "javascript:alert(1)"},
        {"{#/doc/@mixed}", "JaVaScRiPt:alert(1)"},
        {"{#/doc/@blank}", " http://x"},
        {"{#/doc/@data}", "data:text/html,1"},
        {"{#/doc/@file}", "file:///etc/passwd"},
        {"{#/doc/@none}", ""},
        {"item %d of %%, %s%n%5d %", "item 3 of %, %s%n%5d %"},
        // Errors give "", and unbalanced braces stay text.
        {"[{//p[}]", "[]"},
        {"[{current()}]", "[]"},
        {"a{b", "a{b"},
        {"}{", "}{"},
        {"{}", ""},
        {"{a{b}c}", "c}"},
        {"{{//h1}}", "}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detail(rule, c.detail, root, 3), c.expected) << c.detail;
}

TEST_F(IssueDetailTest, LongTextsAreCopiedWholeAndValuesAreNeverScanned)
{
    CRule& rule = MakeRule("Detail");
    CPage* start = StartSite("http://h.test/");
    std::string title;
    // Each piece is 10 characters, so 10000 of them give 100,000 bytes.
    for (int i = 0; i < 10000; ++i)
        title += "{//h1}&lt;"; // 100 KB of text that looks like expressions
    CValidator root;
    Adopt(root, *start, "<doc><title>" + title + "</title><h1>H</h1></doc>");

    std::string expected;
    for (int i = 0; i < 10000; ++i)
        expected += "{//h1}&#60;";
    // The title's text is "{//h1}<" repeated; each "<" is escaped to "&#60;" and no "{//h1}" in
    // the value is evaluated.
    EXPECT_EQ(Detail(rule, "{//title}", root), expected);
    // 1 << 20 is 1,048,576 bytes on each side of the expression.
    std::string megabyte(1 << 20, 'x');
    EXPECT_EQ(Detail(rule, megabyte + "{//h1}" + megabyte, root), megabyte + "H" + megabyte);
}

TEST_F(IssueDetailTest, LinkLookUpsDuringATraverseSendNoRequest)
{
    LoopbackServer server;
    HeadlessFetcher fetcher;
    ASSERT_TRUE(fetcher.Init());
    // With the real fetcher in place, any look-up would reach the loopback server and show up in
    // its requests.
    SetBrowser(&fetcher);
    const std::string folder = server.Url("www.qtest.localhost", "/folder");
    CRule& rule = MakeRule("Detail");
    CPage* start = StartSite(server.Url("www.qtest.localhost", "/"));
    ASSERT_NE(start, nullptr);
    // Drops the requests the start of the site made, so only the detail's look-ups can appear.
    server.Clear();
    CValidator root;
    Adopt(root, *start, "<doc folder='" + folder + "'/>");

    // A link outside the check's pages is a plain href, and formatting it leaves the server's
    // request list empty.
    EXPECT_EQ(Detail(rule, "{#/doc/@folder}", root), "<a href='" + folder + "'>" + folder + "</a>");
    EXPECT_TRUE(server.Requests().empty());
    // The address would have been proven an alias of its folder by asking the server.
    CLink probe(LinkNormal, folder, nullptr);
    EXPECT_FALSE(server.Requests().empty());
    // Puts back the fixture's own browser for the tests that follow.
    SetBrowser(&m_browser);
}

TEST(IssueDetailFuzzReplayTest, TheSeedsKeepTheTargetsProperties)
{
    size_t seeds = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QV_SOURCE_DIR) + "/fuzz/seeds/fuzz_issue_detail")) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string bytes = ReadFileBytes(entry.path().string());
        EXPECT_EQ(issue_detail_fuzz::FuzzIssueDetail(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        ++seeds;
    }
    // The seed folder must hold at least four inputs, so an empty or missing folder cannot pass.
    EXPECT_GE(seeds, 4u);
}
