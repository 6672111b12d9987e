// Parses that go on from a kept document type definition give the events, positions and
// messages of full parses; prologs that cannot be kept get full parses.
#include <gtest/gtest.h>

#include "SgmlTestSupport.h"
#include "support/FileBytes.h"

using namespace sgml_test;

namespace {

std::string Fixture(const std::string& name)
{
    return ReadFileBytes(std::string(QV_TEST_DATA_DIR) + "/sgml/" + name);
}

const char* kStrict = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">";
const char* kXhtml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
                     "Transitional//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";

struct Page {
    std::string text;
    SgmlParseMode mode;
    bool kept; // whether the second parse of its prolog goes on from a kept definition
};

std::vector<Page> Pages()
{
    std::string xhtmlBody = "\r\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head>\r\n"
                            "<body><p>a &amp; b<br>&nbsp;</p><p title='x'>\xC3\xA9</body></html>\r\n";
    return {
        {Fixture("html401.html"), SgmlParseMode::Sgml, true},
        {Fixture("xhtml10.html"), SgmlParseMode::Xml, true},
        // Another page with the fixture's prolog: the kept process serves a different rest.
        {std::string(kStrict) + "<title>same line</title><p>x<p>y &amp; <b>z</i>\n", SgmlParseMode::Sgml, true},
        {"\xEF\xBB\xBF" + std::string(kStrict) + "\r\n<title>bom</title>\r\n<p>x\r\n", SgmlParseMode::Sgml, true},
        {kXhtml + xhtmlBody, SgmlParseMode::Xml, true},
        {kXhtml + xhtmlBody.substr(0, 60), SgmlParseMode::Xml, true},
        // Never kept: no external identifier, an internal subset, a definition outside the
        // catalogue's folder, no declaration at all.
        {"<!DOCTYPE html>\n<title>t</title><p>x &amp; y\n", SgmlParseMode::Sgml, false},
        {"<!DOCTYPE html>\n<html><head><title>t</title></head><body><p>x</p></body></html>\n", SgmlParseMode::Xml, false},
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" [<!ENTITY x \"y\">]>\n<title>t</title><p>&x;\n",
            SgmlParseMode::Sgml, false},
        {"<!DOCTYPE html SYSTEM \"local.dtd\">\n<html><p>x</html>\n", SgmlParseMode::Sgml, false},
        // An unknown public identifier falls back to the catalogue's definition for the name.
        {"<!DOCTYPE HTML PUBLIC \"-//Unknown//DTD Nothing//EN\">\n<p>x\n", SgmlParseMode::Sgml, true},
        {"<title>t</title><p>x\n", SgmlParseMode::Sgml, false},
    };
}

TEST(SgmlKeptDtdTest, KeptParsesEqualFullParses)
{
    for (const Page& page : Pages()) {
        Parsed full = ParseText(page.text, page.mode, false);
        ASSERT_TRUE(full.replay.complete) << page.text;
        // Twice: the first parse of a prolog starts its keeper, the second finds it.
        for (int round = 0; round < 2; ++round) {
            Parsed kept = ParseText(page.text, page.mode, true);
            EXPECT_EQ(kept.answer.outcome, SgmlParseOutcome::Completed) << page.text << kept.answer.detail;
            EXPECT_EQ(kept.answer.keptDtd, page.kept) << page.text;
            EXPECT_TRUE(kept.replay.complete) << page.text;
            EXPECT_EQ(kept.lines, full.lines) << page.text;
            EXPECT_EQ(kept.replay.errorCount, full.replay.errorCount) << page.text;
        }
    }
}

TEST(SgmlKeptDtdTest, LimitsEndTheChildAndTheKeeperServesOn)
{
    std::string big = std::string(kStrict) + "\n<title>t</title><p>";
    for (int i = 0; i < 100000; ++i)
        big += "<br>";
    TempDir dir;
    SgmlParseRequest request = Request(dir, big, SgmlParseMode::Sgml);
    request.keepDtd = true;
    request.streamCap = 256 * 1024;
    Parsed capped = RunParse(Client(), request);
    EXPECT_TRUE(capped.answer.keptDtd);
    EXPECT_EQ(capped.answer.outcome, SgmlParseOutcome::StreamCap) << capped.answer.detail;
    EXPECT_FALSE(capped.replay.complete);
    EXPECT_FALSE(capped.replay.damaged);

    Parsed next = ParseText(std::string(kStrict) + "\n<title>t</title><p>fine\n", SgmlParseMode::Sgml, true);
    EXPECT_TRUE(next.answer.keptDtd);
    EXPECT_EQ(next.answer.outcome, SgmlParseOutcome::Completed);
    EXPECT_TRUE(next.replay.complete);
    EXPECT_TRUE(next.messages.empty()) << ::testing::PrintToString(next.lines);
}

} // namespace
