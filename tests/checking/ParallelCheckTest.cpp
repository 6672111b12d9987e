// A whole check with one checking thread and with eight gives the same result: qcrawl's list of
// pages and issues, the site XML, every file of the issue dashboard, and the saved document as it
// reads back, for each test site (the server's port and the check's times aside). The generated
// sites are served by a loopback server the test starts; the fixture and hostile sites by qcrawl.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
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
    CheckOutput one = RunCheck(arguments, 1, dir.Path() / "one");
    CheckOutput eight = RunCheck(arguments, 8, dir.Path() / "eight");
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

TEST(ParallelCheckTest, EightThreadsGiveTheChecksOfOne)
{
    TempDir files;
    LoopbackServer server;
    ServeGeneratedSite(server, files.Path() / "xhtml", std::string("x.") + kHost, false);
    ServeGeneratedSite(server, files.Path() / "html5", std::string("h5.") + kHost, true);
    const std::vector<std::pair<std::string, std::string>> sites = {
        {"fixture", "--fixture"},
        {"hostile", "--hostile"},
        {"generated XHTML", "'" + server.Url(std::string("x.") + kHost, "/index.html") + "'"},
        {"generated HTML5", "'" + server.Url(std::string("h5.") + kHost, "/index.html") + "'"},
    };
    for (const auto& [site, arguments] : sites)
        ExpectSameCheck(site, arguments);
}

size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A listing without the start page's block (its page line and issues), which holds the
// site-wide items.
std::string WithoutStartPage(const std::string& listing)
{
    std::istringstream in(listing);
    std::string kept;
    int pageLines = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            ++pageLines;
        if (pageLines != 1)
            kept += line + "\n";
    }
    return kept;
}

// An update of a check whose pages did not change keeps every page as the check left it (its
// markup faults and issues included) without checking any page again, and gives the same
// document with one thread or eight. (The start page is left out of the comparison with the
// check: the items of the rules any page may satisfy are not kept for the pages an update does
// not check again.)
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
        EXPECT_EQ(FirstDifference(WithoutStartPage(check.reread), WithoutStartPage(update.reread)), "") << threads;
    }
    EXPECT_EQ(FirstDifference(updates[0].reread, updates[1].reread), "") << "the updated document read back";
}

} // namespace
