// The test fixture site (tests/crawl/FixtureSite) checked whole by qcrawl with the shipped rule
// base: every issue position, as (page address, rule id, line, column), matches the golden list
// tests/data/rulebase/fixture-site.golden. The server's port is left out of the addresses.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandOutput.h"

namespace {

// qcrawl's standard output for the arguments; its exit status in status.
std::string RunQcrawl(const std::string& arguments, int* status)
{
    return CommandOutput("'" QV_QCRAWL "' " + arguments + " 2>/dev/null", status);
}

// One line "address<TAB>rule<TAB>line<TAB>column" per issue position, in qcrawl's order.
std::vector<std::string> IssuePositions(const std::string& output)
{
    static const std::regex port(":[0-9]+/");
    static const std::regex position("\\(([0-9]+), ([0-9]+)\\)");
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    std::string page;
    while (std::getline(in, line)) {
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            columns.push_back(field);
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && columns.size() >= 5) {
            page = std::regex_replace(columns[4], port, "/", std::regex_constants::format_first_only);
        } else if (columns.size() >= 5 && columns[0].empty() && columns[1] == "issue" && !page.empty()) {
            for (std::sregex_iterator at(columns[4].begin(), columns[4].end(), position), end; at != end; ++at)
                lines.push_back(page + "\t" + columns[2] + "\t" + (*at)[1].str() + "\t" + (*at)[2].str());
        }
    }
    return lines;
}

std::vector<std::string> GoldenLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

TEST(FixtureGoldenTest, TheWholeFixtureSiteGivesTheGoldenIssuePositions)
{
    int status = -1;
    std::vector<std::string> actual = IssuePositions(RunQcrawl("--fixture", &status));
    ASSERT_EQ(status, 0);
    std::vector<std::string> golden = GoldenLines(QV_TEST_DATA_DIR "/rulebase/fixture-site.golden");
    ASSERT_FALSE(golden.empty()) << "no golden list";
    // The first difference names the place; the whole list follows for a new golden.
    size_t same = 0;
    while (same < actual.size() && same < golden.size() && actual[same] == golden[same])
        ++same;
    if (same < actual.size() || same < golden.size()) {
        std::string all;
        for (const std::string& line : actual)
            all += line + "\n";
        ADD_FAILURE() << "position " << same + 1 << ": golden \"" << (same < golden.size() ? golden[same] : "(end)")
                      << "\", qcrawl \"" << (same < actual.size() ? actual[same] : "(end)") << "\"\nqcrawl gave:\n"
                      << all;
    }
}

} // namespace
