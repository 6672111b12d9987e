// robots.txt: which records apply, the patterns their Disallow lines make, how the fetch's
// status decides, and files that are no robots.txt at all.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ScanTestSupport.h"
#include "crawl/scan/RepCompiler.h"
#include "crawl/scan/RobotsTxt.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "support/FailingStream.h"
#include "support/TempDir.h"

namespace scan_test {
namespace {

// Nothing listens on port 8123: the fake browser answers every fetch, so the port only has to
// appear in the patterns.
constexpr const char* kSiteUrl = "http://127.0.0.1:8123/index.htm";
constexpr const char* kRoot = "http://127.0.0.1:8123";

class RobotsTest : public ScanTest {
protected:
    // The main site of a check of kSiteUrl, robots.txt read by hand.
    CSite& Site()
    {
        // The site is made once per fixture. Tests that rerun TearDown and SetUp must reset m_site
        // themselves, as they do below.
        if (m_site == nullptr) {
            Prefs().useRobotProtocol = 0; // the file is parsed by the test, not fetched
            CPage* page = Start(kSiteUrl, ScopeCheck);
            m_site = page->GetSite();
        }
        return *m_site;
    }
    std::vector<std::string> Parse(std::string_view text)
    {
        // Writes the text into the test's folder and parses it as the file of kRoot/robots.txt.
        // That address is the one printed in parse-error log lines.
        ParseRobotsTxtFile(Site(), WriteFile("robots.txt", text), std::string(kRoot) + "/robots.txt");
        return Patterns();
    }
    std::vector<std::string> Patterns()
    {
        std::vector<std::string> patterns;
        for (const auto& exclusion : Site().GetExclusions()) {
            // Every exclusion that robots.txt adds is expected to be a pattern link.
            EXPECT_EQ(exclusion->GetType(), LinkPattern);
            patterns.push_back(exclusion->GetAbsoluteUrl().str());
        }
        return patterns;
    }
    bool Excludes(const std::string& path)
    {
        // The link uses the site's own host and port, so only the path decides whether it is
        // excluded.
        CLink link(LinkNormal, kRoot + path, nullptr);
        return Site().IsExcluded(link);
    }

    CSite* m_site = nullptr;
};

struct RobotsCase {
    const char* name;
    const char* text;
    std::vector<std::string> paths; // each pattern is kRoot + path + "*"
    bool blocked;
};

// gtest prints a failing case by its name instead of dumping its bytes.
void PrintTo(const RobotsCase& c, std::ostream* os)
{
    *os << c.name;
}

class RobotsRecordsTest : public RobotsTest, public ::testing::WithParamInterface<RobotsCase> {};

TEST_P(RobotsRecordsTest, AddsThePatternsOfTheRecordsThatApply)
{
    const RobotsCase& c = GetParam();
    std::vector<std::string> expected;
    for (const std::string& path : c.paths)
        expected.push_back(kRoot + path + "*");
    EXPECT_EQ(Parse(c.text), expected);
    EXPECT_EQ(Site().IsBlocked(), c.blocked);
}

// Records for * and for the program's own name, in any letter case, both apply, but a longer name
// starting with it does not. A blank line or a User-agent after rules ends a record. Allow and
// other directives add nothing, and a blank before the colon makes no directive. HTML text stops
// the reading. Only Disallow: / blocks the site. %C3%A9 is decoded while %2F stays escaped.
const RobotsCase kRobotsCases[] = {
    {"EveryRobot", "User-agent: *\nDisallow: /private\n", {"/private"}, false},
    {"RootBlocksTheSite", "User-agent: *\nDisallow: /\n", {"/"}, true},
    {"OtherRobotFirst", "User-agent: other\nDisallow: /a\n\nUser-agent: *\nDisallow: /b\n", {"/b"}, false},
    {"OwnNameAndEveryRobotAddUp",
     "User-agent: Wendlescope\nDisallow: /w\n\nUser-agent: *\nDisallow: /s\n\nUser-agent: wendlescope-x\nDisallow: /z\n",
     {"/w", "/s"}, false},
    {"SeveralAgentsOneRecord", "User-agent: other\nUser-agent: WENDLESCOPE\nDisallow: /both\n", {"/both"}, false},
    {"EmptyDisallowThenANewRecord", "User-agent: *\nDisallow:\n\nUser-agent: other\nDisallow: /o\n", {}, false},
    {"AppliesEndsWithTheRecord", "User-agent: *\nDisallow: /a\nUser-agent: other\nDisallow: /o\n", {"/a"}, false},
    {"CommentAfterThePath", "User-agent: * # all\nDisallow: /x # note\nAllow: /x/ok\n", {"/x"}, false},
    {"LeadingDirectivesAreIgnored",
     "Sitemap: http://127.0.0.1:8123/sitemap.xml\nHost: h\nCrawl-delay: 5\nUser-agent: *\nDisallow: /late\n",
     {"/late"}, false},
    {"StarAndOwnNameAreValuesInRules",
     "User-agent: *\nDisallow: *\nDisallow: wendlescope\nAllow: *\nNoindex: *\nDisallow: /later\n",
     {"*", "wendlescope", "/later"}, false},
    {"BlankBeforeTheColonIsNoDirective", "User-agent: *\nDisallow : /x\n", {}, false},
    {"CrLfLines", "User-agent: *\r\nDisallow: /crlf\r\n\r\nUser-agent: x\r\nDisallow: /no\r\n", {"/crlf"}, false},
    {"CrLines", "User-agent: *\rDisallow: /cr\rDisallow:\rDisallow: /cr2", {"/cr", "/cr2"}, false},
    {"NoFinalLineEnd", "User-agent: *\nDisallow: /last", {"/last"}, false},
    {"ByteOrderMark", "\xEF\xBB\xBFUser-agent: *\nDisallow: /bom\n", {"/bom"}, false},
    {"HtmlAnswer", "<!DOCTYPE html>\n<html><body>User-agent: *\nDisallow: /x\n</body></html>", {}, false},
    {"HtmlAfterRecords", "User-agent: *\nDisallow: /a\n<html>\nDisallow: /b\n", {"/a"}, false},
    {"SyntaxErrorKeepsEarlierPatterns", "User-agent: *\nDisallow: /a\nUser-agent: *\n", {"/a"}, false},
    {"EscapedPathIsDecodedLikeAddresses", "User-agent: *\nDisallow: /caf%C3%A9\nDisallow: /a%2Fb\n",
     {"/caf\xC3\xA9", "/a%2Fb"}, false},
};

// Test names come from the case names, so each name must be a unique identifier.
INSTANTIATE_TEST_SUITE_P(Files, RobotsRecordsTest, ::testing::ValuesIn(kRobotsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RobotsTest, PatternsMatchTheSitesPagesWithTheirPort)
{
    Parse("User-agent: *\nDisallow: /private\nDisallow: /caf%C3%A9\n");
    EXPECT_TRUE(Excludes("/private/a.htm"));
    EXPECT_TRUE(Excludes("/private"));
    // The pattern holds the decoded é, yet the escaped address still matches, because addresses
    // are decoded the same way before matching.
    EXPECT_TRUE(Excludes("/caf%C3%A9/menu.htm"));
    // A pattern matches from the start of the path only, so /private found deeper in the path does
    // not count.
    EXPECT_FALSE(Excludes("/public/private"));
    // The same host and path on port 8124 is not excluded, because the pattern carries port 8123.
    CLink otherPort(LinkNormal, "http://127.0.0.1:8124/private/a.htm", nullptr);
    EXPECT_FALSE(Site().IsExcluded(otherPort));
}

TEST_F(RobotsTest, LongPatternsAreNeverCut)
{
    // 3000 letters followed by the two bytes of é, so a cut anywhere would show in the comparison.
    std::string path = "/" + std::string(3000, 'a') + "\xC3\xA9";
    std::vector<std::string> patterns = Parse("User-agent: *\nDisallow: " + path + "\n");
    ASSERT_EQ(patterns.size(), 1u);
    EXPECT_EQ(patterns[0], kRoot + path + "*");
}

TEST_F(RobotsTest, NulByteStaysInTheValue)
{
    // sizeof minus 1 keeps the embedded NUL, which constructing from a C string would stop at.
    static const char kText[] = "User-agent: *\nDisallow: /a\0b\nDisallow: /c\n";
    std::vector<std::string> patterns = Parse(std::string(kText, sizeof(kText) - 1));
    ASSERT_EQ(patterns.size(), 2u);
    EXPECT_EQ(patterns[1], kRoot + std::string("/c*"));
    // The first value is not cut at the NUL, so it differs from /a*. The line after it still
    // parses normally.
    EXPECT_NE(patterns[0], kRoot + std::string("/a*"));
}

TEST_F(RobotsTest, SiteBlockedIsLogged)
{
    EnableLogging(LOG_WINDOWS);
    Parse("User-agent: *\nDisallow: /\n");
    EXPECT_NE(ReadLog().find("Disallow: site blocked for our agent"), std::string::npos);
}

TEST_F(RobotsTest, SyntaxErrorIsLoggedWithTheToken)
{
    EnableLogging(LOG_WINDOWS);
    // A User-agent line with no colon is a syntax error, and the log line names the file's
    // address.
    Parse("User-agent: *\nUser-agent\n");
    EXPECT_NE(ReadLog().find("ROBOTS.TXT parse error (http://127.0.0.1:8123/robots.txt) tokens: "), std::string::npos)
        << ReadLog();
}

TEST_F(RobotsTest, HugeAndBinaryFilesEndNormally)
{
    // Repeats one record until the text reaches at least 1 MiB (1u << 20 bytes).
    std::string many;
    while (many.size() < (1u << 20))
        many += "User-agent: *\nDisallow: /d\nAllow: /a\n";
    EXPECT_FALSE(Parse(many).empty());

    // Resetting the fixture and m_site makes the next file start on a new site with no patterns.
    TearDown();
    SetUp();
    m_site = nullptr;
    // A single Disallow whose path is 1 MiB long, with no final line end, still gives exactly one
    // pattern.
    EXPECT_EQ(Parse("User-agent: *\nDisallow: /" + std::string(1u << 20, 'v')).size(), 1u);

    TearDown();
    SetUp();
    m_site = nullptr;
    std::string binary;
    // 131 is odd, so (i * 131) & 0xFF runs through all 256 byte values in every 256 consecutive
    // steps.
    for (int i = 0; i < 100000; ++i)
        binary += static_cast<char>((i * 131) & 0xFF);
    // These files only have to be read to the end; their results are not checked.
    Parse(binary);
    Parse(std::string(1u << 20, 'n'));
    Parse(std::string(1u << 20, '#'));
}

TEST_F(RobotsTest, ScannerFailureKeepsThePatternsSoFar)
{
    // The record takes 27 bytes and the 40000 line ends follow, so position 20000 falls among the
    // blank lines, after /a and before /b.
    std::string text = "User-agent: *\nDisallow: /a\n" + std::string(40000, '\n') + "Disallow: /b\n";
    FILE* input = OpenFailingStream(text, 20000);
    ASSERT_NE(input, nullptr);
    uint32_t code = 0;
    std::string source;
    try {
        CRepCompiler compiler(input, Site(), "robots");
        // CRepCompiler is driven directly, without the robots reader's own error handling, so the
        // thrown CError reaches this test.
        compiler.Parse();
    } catch (CError* e) {
        // CErrorHolder takes the thrown pointer, and the code and source are read through it.
        CErrorHolder held(e);
        code = held->GetCode();
        source = held->GetSourceFile();
    }
    std::fclose(input);
    EXPECT_EQ(code, 0xE000Au);
    EXPECT_EQ(source, "REPscan");
    // /a was added before the failure and is kept.
    EXPECT_EQ(Patterns(), std::vector<std::string>{kRoot + std::string("/a*")});
}

TEST_F(RobotsTest, ReadErrorIsCaughtAndLogged)
{
    EnableLogging(LOG_ERRORS);
    // A regular file whose every read at its start fails.
    ParseRobotsTxtFile(Site(), "/proc/self/mem", "robots");
    EXPECT_NE(ReadLog().find("CRobotsTxt::Parse caught unexpected error"), std::string::npos);
    // A folder is not opened at all.
    ParseRobotsTxtFile(Site(), m_dir.Path().string(), "robots");
    // For a folder, the open fails and the log carries the errno value, EISDIR.
    EXPECT_NE(ReadLog().find("CFileHandle::fopen " + m_dir.Path().string() + " failed " + std::to_string(EISDIR)),
              std::string::npos);
    ParseRobotsTxtFile(Site(), m_dir / "missing.txt", "robots");
    EXPECT_NE(ReadLog().find("CFileHandle::fopen"), std::string::npos);
    // None of the three failed reads adds a pattern.
    EXPECT_TRUE(Patterns().empty());
}

struct StatusCase {
    int32_t status;
    bool blocked;
    size_t patterns;
};

TEST_F(RobotsTest, FetchStatusDecides)
{
    // 900 is a time-out: the fetcher leaves no body behind.
    const StatusCase cases[] = {{401, true, 0}, {403, true, 0}, {404, false, 0},
                                {500, false, 0}, {900, false, 0}, {200, false, 1}};
    for (const StatusCase& c : cases) {
        TearDown();
        SetUp();
        m_site = nullptr;
        model_test::FakeAnswer answer;
        answer.status = c.status;
        answer.contentType = "text/plain";
        // 200 carries a real record and 900 has no body; the other statuses answer with an HTML
        // error page.
        answer.body = c.status == 200 ? "User-agent: *\nDisallow: /p\n"
                      : c.status == 900 ? ""
                                        : "<html><body>error</body></html>";
        // The fake browser serves this address, and Process fetches it through the browser before
        // parsing it.
        m_browser.answers[std::string(kRoot) + "/robots.txt"] = answer;
        CLink robots(LinkNormal, std::string(kRoot) + "/robots.txt", nullptr);
        {
            CRobotsTxt reader(robots, Site());
            reader.Process();
        }
        // Only 401 and 403 block. 404, 500 and the time-out leave the site open with no patterns.
        EXPECT_EQ(Site().IsBlocked(), c.blocked) << c.status;
        EXPECT_EQ(Site().GetExclusions().size(), c.patterns) << c.status;
    }
}

TEST_F(RobotsTest, ALocalRobotsFileIsNeverDeleted)
{
    TempDir dir;
    std::string path = (dir.Path() / "robots.txt").string();
    std::ofstream(path) << "User-agent: *\nDisallow: /x\n";
    CLink robots(LinkNormal, "file://" + path, nullptr);
    {
        CRobotsTxt reader(robots, Site());
        reader.Parse();
    }
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(RobotsTest, RedirectedFileIsParsed)
{
    model_test::FakeAnswer moved;
    // The first address answers only with a 301 to another file. The fake serves that file next.
    moved.redirects = {{301, std::string(kRoot) + "/other/robots.txt"}};
    m_browser.answers[std::string(kRoot) + "/robots.txt"] = moved;
    model_test::FakeAnswer target;
    target.contentType = "text/plain";
    target.body = "User-agent: *\nDisallow: /moved\n";
    m_browser.answers[std::string(kRoot) + "/other/robots.txt"] = target;
    CLink robots(LinkNormal, std::string(kRoot) + "/robots.txt", nullptr);
    {
        CRobotsTxt reader(robots, Site());
        reader.Process();
    }
    // The pattern is built on the site root, not on the folder of the file the redirect led to.
    EXPECT_EQ(Patterns(), std::vector<std::string>{kRoot + std::string("/moved*")});
}

TEST_F(RobotsTest, ReadWhenTheMainSiteIsMade)
{
    model_test::FakeAnswer answer;
    answer.contentType = "text/plain";
    answer.body = "User-agent: *\nDisallow: /hidden\n";
    m_browser.answers[std::string(kRoot) + "/robots.txt"] = answer;
    // With the protocol on, Start reads robots.txt as the main site is made.
    Prefs().useRobotProtocol = 1;
    CPage* page = Start(kSiteUrl, ScopeCheck);
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(m_browser.downloads.empty());
    // robots.txt is downloaded first, before the start page.
    EXPECT_EQ(m_browser.downloads[0].first, std::string(kRoot) + "/robots.txt");
    EXPECT_EQ(page->GetSite()->GetExclusions().size(), 1u);
    EXPECT_EQ(Found(page, "/hidden/x.htm"), nullptr);
    EXPECT_NE(Found(page, "/shown/x.htm"), nullptr);
}

} // namespace
} // namespace scan_test
