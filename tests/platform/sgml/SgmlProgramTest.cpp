// The parser program over small pages: events with their positions, attributes and messages as
// the markup checker receives them (golden dumps), both modes, and the catalogues of the build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "SgmlTestSupport.h"
#include "support/FileBytes.h"
#include "support/ScopedEnv.h"

using namespace sgml_test;

namespace {

std::string Fixture(const std::string& name)
{
    return ReadFileBytes(std::string(QV_TEST_DATA_DIR) + "/sgml/" + name);
}

// With QV_UPDATE_GOLDEN set, (re)writes the checked-in dump; otherwise compares with it.
void ExpectGolden(const std::string& name, const std::vector<std::string>& lines)
{
    // The build's catalogue folder differs from machine to machine.
    const std::string catalogues = QV_SGML_CATALOGUES;
    std::string text;
    for (std::string line : lines) {
        for (size_t at = line.find(catalogues); at != std::string::npos; at = line.find(catalogues, at))
            line.replace(at, catalogues.size(), "<catalogues>");
        text += line + "\n";
    }
    std::string path = std::string(QV_TEST_DATA_DIR) + "/sgml/" + name;
    if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
        std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(ReadFileBytes(path), text) << name << " is stale: run with QV_UPDATE_GOLDEN=1";
}

TEST(SgmlProgramTest, Html401EventsPositionsAndMessages)
{
    Parsed p = ParseText(Fixture("html401.html"));
    EXPECT_EQ(p.answer.outcome, SgmlParseOutcome::Completed) << p.answer.detail;
    EXPECT_TRUE(p.replay.complete) << p.replay.problem;
    EXPECT_TRUE(p.replay.generatorMade);
    ExpectGolden("html401.events", p.lines);
    EXPECT_EQ(p.Numbers(), (std::vector<std::string>{"127", "65", "68"}));
}

TEST(SgmlProgramTest, Xhtml10EventsPositionsAndMessages)
{
    Parsed p = ParseText(Fixture("xhtml10.html"), SgmlParseMode::Xml);
    EXPECT_EQ(p.answer.outcome, SgmlParseOutcome::Completed) << p.answer.detail;
    EXPECT_TRUE(p.replay.complete) << p.replay.problem;
    ExpectGolden("xhtml10.events", p.lines);
}

} // namespace
