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

namespace {

TEST(SgmlProgramTest, TextsHoldOnlyCharactersXmlAllows)
{
    // The parser drops some references itself; what it passes on that XML does not allow
    // (U+FFFE, U+FFFF, C0 controls) arrives as U+FFFD. C1 controls are XML characters.
    Parsed p = ParseText("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<title>t</title>"
                         "<p title=\"a&#1;b\">\xC3\xA9|&#xD800;|&#1;|&#xFFFE;|\xC2\x85|\xEF\xBF\xBF|\x01|</p>\n");
    EXPECT_TRUE(p.replay.complete) << p.replay.problem;
    std::string data;
    for (const std::string& line : p.Lines("data 2:")) {
        std::string text = line.substr(line.find(' ', 5) + 1);
        if (text != "t")
            data += text;
    }
    EXPECT_EQ(data, "\xC3\xA9|||\xEF\xBF\xBD|\xC2\x85|\xEF\xBF\xBD|\xEF\xBF\xBD|");
    EXPECT_EQ(p.Lines("start P").at(0), "start P 2:17 TITLE=ab");
}

TEST(SgmlProgramTest, MessagesStayEnglishWhateverTheLocale)
{
    ScopedEnv language("LANGUAGE", "de");
    ScopedEnv all("LC_ALL", "de_DE.UTF-8");
    ScopedEnv messages("LC_MESSAGES", "de_DE.UTF-8");
    // A client of its own: its program starts under these variables.
    SgmlParserClient client(QV_SGML_PROGRAM);
    TempDir dir;
    Parsed p = RunParse(client,
        Request(dir, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<title>t</title><p><img src=x>\n",
            SgmlParseMode::Sgml));
    ASSERT_EQ(p.messages.size(), 1u) << ::testing::PrintToString(p.lines);
    EXPECT_EQ(p.messages[0].text, "required attribute \"ALT\" not specified");
}

TEST(SgmlProgramTest, BuiltCataloguesResolveCommonDocumentTypes)
{
    struct Case {
        SgmlParseMode mode;
        const char* doctype;
        const char* body;
    };
    const char* html = "<title>t</title><p>x &eacute;\n";
    const char* xhtml = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body><p>x &eacute;</p></body></html>\n";
    const Case cases[] = {
        {SgmlParseMode::Sgml, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">", html},
        {SgmlParseMode::Sgml, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", html},
        {SgmlParseMode::Xml, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">", xhtml},
        {SgmlParseMode::Xml, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">", xhtml},
    };
    for (const Case& c : cases) {
        Parsed p = ParseText(std::string(c.doctype) + "\n" + c.body, c.mode);
        EXPECT_TRUE(p.replay.complete) << c.doctype;
        EXPECT_TRUE(p.messages.empty()) << c.doctype << ::testing::PrintToString(p.lines);
        std::string data;
        for (const std::string& line : p.Lines("data 2:"))
            data += line.substr(line.find(' ', 5) + 1);
        EXPECT_EQ(data, "tx \xC3\xA9") << c.doctype;
    }
}

TEST(SgmlProgramTest, AMissingCatalogueIsReportedLikeAnyMessage)
{
    TempDir dir;
    SgmlParseRequest request =
        Request(dir, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<title>t</title><p>x\n", SgmlParseMode::Sgml);
    request.catalogue = dir / "empty/sgml-lib/sgml.soc";
    Parsed p = RunParse(Client(), request);
    EXPECT_EQ(p.answer.outcome, SgmlParseOutcome::Completed) << p.answer.detail;
    EXPECT_TRUE(p.replay.complete);
    ASSERT_FALSE(p.messages.empty());
    // Under restricted reading the parser looks for it in the search folders.
    EXPECT_EQ(p.messages[0].number, "2208");
    EXPECT_EQ(p.messages[0].text, "cannot find \"" + request.catalogue + "\"; tried ");
}

} // namespace

namespace {

// XML pages without a DTD are read for their well-formedness with a stand-in XHTML 1.0
// Transitional DTD and the validity reports off ("no-valid"): undefined elements and attributes
// are silent, and the DTD's named references are known.
TEST(SgmlProgramTest, WhatNoValidLeavesForMarkupTheDtdDoesNotKnow)
{
    TempDir dir;
    SgmlParseRequest request = Request(dir, Fixture("xhtml5-as-transitional.html"), SgmlParseMode::Xml);
    request.warnings = {"no-valid"};
    Parsed p = RunParse(Client(), request);
    EXPECT_TRUE(p.replay.complete);
    EXPECT_EQ(p.Numbers(), (std::vector<std::string>{"70"})) << ::testing::PrintToString(p.lines);
}

} // namespace
