// A whole check with one checking thread and with eight gives the same result: qcrawl's list of
// pages and issues, the site XML, every file of the issue dashboard, and the saved document as it
// reads back, for each test site (the server's port and the check's times aside). The generated
// sites are served by a loopback server the test starts; the fixture and hostile sites by qcrawl.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandOutput.h"
#include "support/GeneratedPages.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr char kHost[] = "gen.qtest.localhost";
constexpr int kGeneratedPages = 40;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The times of a check, the ports of the servers it met and the folder it wrote to.
std::string WithoutTimesAndPorts(const std::string& text, const fs::path& folder)
{
    std::string out = text;
    for (size_t at = out.find(folder.string()); at != std::string::npos; at = out.find(folder.string(), at))
        out.replace(at, folder.string().size(), "OUT");
    static const std::regex port("(localhost|127\\.0\\.0\\.1|\\.test)(%3[aA]|:)[0-9]{2,5}");
    static const std::regex stamp("timestamp=['\"][0-9]+['\"]");
    static const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[^'\"<]*");
    static const std::regex remaining("about [0-9:]+ remaining");
    // Each run of qcrawl has its own temporary folder (the hostile site links a file in it).
    static const std::regex temporary("/tmp/[A-Za-z0-9_]+/tmp/Quorvale[A-Za-z0-9_]+");
    out = std::regex_replace(out, port, "$1:PORT");
    out = std::regex_replace(out, stamp, "timestamp='T'");
    out = std::regex_replace(out, remaining, "about ... remaining");
    out = std::regex_replace(out, temporary, "TMP");
    return std::regex_replace(out, date, "DATE");
}

// qcrawl's output without the progress it shows on the way, which depends on timing.
std::string WithoutProgress(const std::string& listing)
{
    std::istringstream in(listing);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("[status]") && !line.starts_with("[stats]") && !line.starts_with("(about"))
            kept += line + "\n";
    return kept;
}

struct CheckOutput {
    int status = -1;
    std::string listing;
    std::map<std::string, std::string> files; // relative path: normalised text
    std::string reread;
};

// A check by qcrawl with the arguments and that many checking threads, its outputs in folder.
CheckOutput RunCheck(const std::string& arguments, int threads, const fs::path& folder)
{
    fs::create_directories(folder / "dashboard");
    CheckOutput out;
    std::string outputs = " --save '" + (folder / "check.qchk").string() + "' --xml '" +
                          (folder / "site.xml").string() + "' --dashboard '" + (folder / "dashboard/map.htm").string() +
                          "'";
    out.listing = WithoutProgress(
        WithoutTimesAndPorts(CommandOutput("'" QV_QCRAWL "' --page-delay 0 --check-threads " + std::to_string(threads) +
                                               outputs + " " + arguments + " 2>/dev/null",
                                           &out.status),
                             folder));
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() != ".qchk")
            out.files[fs::relative(entry.path(), folder).string()] =
                WithoutTimesAndPorts(ReadFile(entry.path()), folder);
    int status = -1;
    out.reread = WithoutProgress(WithoutTimesAndPorts(
        CommandOutput("'" QV_QCRAWL "' --open '" + (folder / "check.qchk").string() + "' 2>/dev/null", &status),
        folder));
    if (status != 0)
        out.reread = "the document did not open";
    return out;
}

// "" when the texts are the same; else the first line where they part.
std::string FirstDifference(const std::string& one, const std::string& other)
{
    std::istringstream a(one);
    std::istringstream b(other);
    std::string lineA;
    std::string lineB;
    for (int line = 1;; ++line) {
        bool moreA = static_cast<bool>(std::getline(a, lineA));
        bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB)
            return {};
        if (moreA != moreB || lineA != lineB)
            return "line " + std::to_string(line) + ":\n  one:   " + (moreA ? lineA : "(end)") +
                   "\n  eight: " + (moreB ? lineB : "(end)");
    }
}

void ExpectSameCheck(const std::string& site, const std::string& arguments)
{
    TempDir dir;
    // The two checks run side by side: each qcrawl serves its own fixture site, and the generated
    // sites' server answers any number of clients.
    std::future<CheckOutput> eightThreads =
        std::async(std::launch::async, [&] { return RunCheck(arguments, 8, dir.Path() / "eight"); });
    CheckOutput one = RunCheck(arguments, 1, dir.Path() / "one");
    CheckOutput eight = eightThreads.get();
    ASSERT_EQ(one.status, 0) << site;
    ASSERT_EQ(eight.status, 0) << site;
    EXPECT_NE(one.listing.find("issue"), std::string::npos) << site << ": a check that found nothing proves little";
    EXPECT_EQ(FirstDifference(one.listing, eight.listing), "") << site << ": the listing";
    EXPECT_EQ(FirstDifference(one.reread, eight.reread), "") << site << ": the document read back";
    ASSERT_EQ(one.files.size(), eight.files.size()) << site;
    for (const auto& [name, text] : one.files) {
        auto other = eight.files.find(name);
        ASSERT_NE(other, eight.files.end()) << site << ": " << name;
        EXPECT_EQ(FirstDifference(text, other->second), "") << site << ": " << name;
    }
}

// Serves a generated site under folder on the server, as host.
void ServeGeneratedSite(LoopbackServer& server, const fs::path& folder, const std::string& host, bool html5)
{
    fs::create_directories(folder);
    checking_test::SiteShape shape;
    shape.html5 = html5;
    shape.minElements = 150;
    shape.spread = 2.0;
    shape.minLinks = 8;
    shape.linkRange = 10;
    shape.brokenLinksPercent = 5;
    shape.offsiteBase = server.Url("other.qtest.localhost", "/");
    checking_test::WriteSitePages(
        checking_test::GenerateSitePages(checking_test::kGeneratedSiteSeed, kGeneratedPages, shape), folder);
    std::ofstream(folder / "site.js") << "function start() { return 1; }\n";
    server.MapFolder(host, folder.string());
}

// A site whose pages give their markup checks work that only a page's turn may finish: style
// sheets with errors and addresses, scripts with addresses, HTML5 and XHTML markup faults (rules
// made for new parser messages), a news feed, and a page whose site tag switches off two of
// those rules for the pages checked after it, some of them mirrored before its rules ran (every
// other page has no other markup fault: its status tells whether the rules were judged in turn).
void ServeTurnSite(LoopbackServer& server, const fs::path& folder, const std::string& host)
{
    fs::create_directories(folder);
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; };
    std::string index = "<!DOCTYPE html>\n<html lang='en'><head><title>Turns</title></head><body>\n"
                        "<p><a href='tags.html'>Tags</a> <a href='x.html'>XHTML</a> <a href='feed.xml'>Feed</a></p>\n";
    for (int i = 1; i <= 14; ++i) {
        std::string n = std::to_string(i);
        index += "<p><a href='p" + n + ".html'>Page " + n + "</a></p>\n";
        write("p" + n + ".html",
              "<!DOCTYPE html>\n<html lang='en'><head><title>Page " + n +
                  "</title>\n<style>\np { colr: red; background: url(bg" + n +
                  ".png) }\n@@broken { }\n</style></head>\n<body>\n<p id='a'" + (i % 2 == 1 ? " id='b'" : "") +
                  ">Text " + n +
                  "</span></p>\n<div style='background: url(tile" + n + ".gif); wdth: 1px'>x</div>\n"
                  "<script>window.open('pop" + n + ".html'); document.location.href = 'next" + n +
                  ".html';</script>\n</body></html>\n");
    }
    write("index.html", index + "</body></html>\n");
    // Late, so that the pages after it are mirrored before its rules run.
    LoopbackResponse tags = LoopbackResponse::Html(
        "<!DOCTYPE html>\n<html lang='en'><head><title>Tags</title>\n"
        "<meta name='quorvale-ignorerule-site' content='W3cCssError W3cHtml5-UnexpectedEndTag'>\n"
        "</head><body><p>Tags</p></body></html>\n");
    tags.delay = std::chrono::milliseconds(700);
    server.SetRoute(host, "/tags.html", tags);
    write("x.html", "<?xml version='1.0' encoding='UTF-8'?>\n"
                    "<!DOCTYPE html PUBLIC '-//W3C//DTD XHTML 1.0 Strict//EN' "
                    "'http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd'>\n"
                    "<html xmlns='http://www.w3.org/1999/xhtml' lang='en' xml:lang='en'><head><title>X</title>"
                    "<style type='text/css'>p { colr: blue }</style></head>\n"
                    "<body><p><blink>old</blink><zzq>new</zzq></p><td>cell</td></body></html>\n");
    write("feed.xml", "<?xml version='1.0'?>\n<rss version='2.0'><channel><title>Feed</title>"
                      "<item><title>One</title><bogus x=1></item></channel></rss>\n");
    server.MapFolder(host, folder.string());
}

// One test per site, each within the suite's time per test.
class ParallelSiteTest : public testing::TestWithParam<std::string> {};

TEST_P(ParallelSiteTest, EightThreadsGiveTheChecksOfOne)
{
    const std::string& site = GetParam();
    TempDir files;
    LoopbackServer server;
    std::string arguments;
    if (site == "fixture" || site == "hostile") {
        arguments = "--" + site;
    } else if (site == "turns") {
        const std::string host = "t." + std::string(kHost);
        ServeTurnSite(server, files.Path() / site, host);
        // Phrase lists: the pages' text is folded for them, ahead too.
        arguments = "--key-phrases 'page|turns' --error-phrases 'page 1|text|not here' '" +
                    server.Url(host, "/index.html") + "'";
    } else {
        const bool html5 = site == "html5";
        const std::string host = (html5 ? "h5." : "x.") + std::string(kHost);
        ServeGeneratedSite(server, files.Path() / site, host, html5);
        arguments = "'" + server.Url(host, "/index.html") + "'";
    }
    ExpectSameCheck(site, arguments);
}

INSTANTIATE_TEST_SUITE_P(Sites, ParallelSiteTest, testing::Values("fixture", "hostile", "xhtml", "html5", "turns"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// An update of a check whose pages did not change keeps every page as the check left it (its
// markup faults and issues included) without checking any page again, and gives the same
// document with one thread or eight.
TEST(ParallelCheckTest, AnUpdateOfAnUnchangedCheckKeepsItsPages)
{
    TempDir files;
    LoopbackServer server;
    ServeGeneratedSite(server, files.Path() / "site", kHost, false);
    CheckOutput check = RunCheck("'" + server.Url(kHost, "/index.html") + "'", 1, files.Path() / "check");
    ASSERT_EQ(check.status, 0);
    const std::string faulty = "\t1002\t";
    ASSERT_GT(CountOccurrences(check.reread, faulty), 0u) << "pages with markup faults";
    std::vector<CheckOutput> updates;
    for (int threads : {1, 8}) {
        updates.push_back(RunCheck(
            "--log 16 --mode 2 --open '" + (files.Path() / "check/check.qchk").string() + "'", threads,
            files.Path() / ("update" + std::to_string(threads))));
        const CheckOutput& update = updates.back();
        ASSERT_EQ(update.status, 0) << threads;
        EXPECT_NE(update.listing.find("Check:\t0\tmillisecs"), std::string::npos)
            << threads << " threads: no page is checked again";
        EXPECT_EQ(CountOccurrences(update.reread, faulty), CountOccurrences(check.reread, faulty)) << threads;
        EXPECT_EQ(FirstDifference(check.reread, update.reread), "") << threads;
    }
    EXPECT_EQ(FirstDifference(updates[0].reread, updates[1].reread), "") << "the updated document read back";
}

// A small site whose rules that any one page may satisfy (a privacy link, a site map) are
// satisfied by pages other than the start page. Each page is served with its own Last-Modified,
// so that an update takes the pages it did not see change as they were.
class SmallSite {
public:
    explicit SmallSite(LoopbackServer& server) : m_server(server)
    {
        // Every page stays reachable whatever a change takes away: c.html links the same pages
        // with words that satisfy nothing.
        const std::string offers = "<p><a href='p.html'>Privacy</a> <a href='m.html'>Site map</a></p>";
        Put("/index.html", "<p><a href='a.html'>A</a> <a href='b.html'>B</a> <a href='c.html'>C</a></p>");
        Put("/a.html", "<p>Page A</p>" + offers);
        Put("/b.html", "<p>Page B</p>" + offers);
        Put("/c.html", "<p>Page C <a href='p.html'>Policy</a> <a href='m.html'>Contents</a></p>");
        Put("/p.html", "<p>What we keep</p>");
        Put("/m.html", "<p><a href='index.html'>Home</a></p>");
    }
    // The page's new content, served as changed a day later.
    void Change(const std::string& path, const std::string& body) { Put(path, body, "Fri, 02 Jan 2026 00:00:00 GMT"); }
    std::string Start() const { return "'" + m_server.Url(kHost, "/index.html") + "'"; }

private:
    void Put(const std::string& path, const std::string& body,
             const std::string& modified = "Thu, 01 Jan 2026 00:00:00 GMT")
    {
        LoopbackResponse response;
        response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                            {"Last-Modified", modified},
                            {"Expires", "Fri, 01 Jan 2100 00:00:00 GMT"}};
        response.body = "<!DOCTYPE html>\n<html lang='en'><head><title>" + path + "</title></head><body>" + body +
                        "</body></html>\n";
        m_server.SetRoute(kHost, path, response);
    }

    LoopbackServer& m_server;
};

// An update gives the issues a check of the site as it is then gives: the rules that any one page
// may satisfy count the pages it kept unchecked, and a rule base changed since the check has every
// page checked again.
TEST(ParallelCheckTest, AnUpdateGivesWhatACheckGives)
{
    const std::string newRule = R"(<?xml version="1.0" encoding="UTF-8"?>
<rules>
  <category categoryid="USE-Test" class="USE"><name>Test</name></category>
  <rule ruleid="UseTestParagraph" certainty="60">
    <desc>A paragraph</desc>
    <predicate>//p</predicate>
    <detail>The page has {count(//p)} paragraph(s).</detail>
    <usedby category="USE-Test" priority="3"/>
  </rule>
</rules>
)";
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> changes; // path, new body
        bool newRuleBase = false;
    };
    const std::vector<Case> cases = {
        {"nothing changed", {}},
        {"the start page changed", {{"/index.html", "<p>Welcome</p><p><a href='a.html'>A</a> <a href='b.html'>B</a> "
                                                    "<a href='c.html'>C</a></p>"}}},
        {"the first satisfying page changed, another kept", {{"/a.html", "<p>Page A, plain now</p>"}}},
        {"every satisfying page changed", {{"/a.html", "<p>Page A, plain now</p>"}, {"/b.html", "<p>Page B, plain too</p>"}}},
        {"a rule new since the check", {}, true},
    };
    for (const Case& test : cases) {
        TempDir files;
        LoopbackServer server;
        SmallSite site(server);
        CheckOutput check = RunCheck(site.Start(), 1, files.Path() / "check");
        ASSERT_EQ(check.status, 0) << test.name;
        EXPECT_EQ(check.listing.find("PrivNoPrivacyPolicy"), std::string::npos) << test.name << ": a page satisfies it";
        for (const auto& [path, body] : test.changes)
            site.Change(path, body);
        std::string rules;
        if (test.newRuleBase) {
            fs::create_directories(files.Path() / "rules");
            std::ofstream(files.Path() / "rules" / "test.rules.xml") << newRule;
            rules = " --rules '" + (files.Path() / "rules").string() + "'";
        }
        CheckOutput update =
            RunCheck("--mode 2 --open '" + (files.Path() / "check/check.qchk").string() + "'" + rules, 1,
                     files.Path() / "update");
        CheckOutput fresh = RunCheck(site.Start() + rules, 1, files.Path() / "fresh");
        ASSERT_EQ(update.status, 0) << test.name;
        ASSERT_EQ(fresh.status, 0) << test.name;
        EXPECT_EQ(FirstDifference(fresh.reread, update.reread), "") << test.name;
        if (test.newRuleBase) {
            EXPECT_NE(update.reread.find("UseTestParagraph"), std::string::npos) << test.name;
        }
    }
}

} // namespace
