// The link scanner alone: its token stream over a fixture against a golden file, the entity
// table against the HTML 4 Latin-1 entity set, and inputs that must scan in linear time.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "ScanTestSupport.h"
#include "crawl/scan/HtmlCompiler.h"
#include "crawl/scan/HtmlEntities.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "scanners/HtmlGram.h"
#include "support/EscapedText.h"
#include "support/FailingStream.h"
#include "support/FileBytes.h"

namespace scan_test {
namespace {

// Names for the golden file. An unknown code prints "?", so a new grammar token shows as ? in the
// diff until it is listed here. '=' is a plain character token.
const char* TokenName(int token)
{
    static const std::map<int, const char*> kNames = {
        {T_startAnchor, "T_startAnchor"},   {T_endAnchor, "T_endAnchor"},     {T_startLink, "T_startLink"},
        {T_startBase, "T_startBase"},       {T_startImg, "T_startImg"},       {T_startFrame, "T_startFrame"},
        {T_startArea, "T_startArea"},       {T_startMeta, "T_startMeta"},     {T_startApplet, "T_startApplet"},
        {T_startParam, "T_startParam"},     {T_startScript, "T_startScript"}, {T_endScript, "T_endScript"},
        {T_startTitle, "T_startTitle"},     {T_endTitle, "T_endTitle"},       {T_startTag, "T_startTag"},
        {T_endTag, "T_endTag"},             {T_docType, "T_docType"},         {T_ismapAttr, "T_ismapAttr"},
        {T_srcAttr, "T_srcAttr"},           {T_hrefAttr, "T_hrefAttr"},       {T_relAttr, "T_relAttr"},
        {T_revAttr, "T_revAttr"},           {T_titleAttr, "T_titleAttr"},     {T_contentAttr, "T_contentAttr"},
        {T_nameAttr, "T_nameAttr"},         {T_httpEquivAttr, "T_httpEquivAttr"}, {T_valueAttr, "T_valueAttr"},
        {T_onclickAttr, "T_onclickAttr"},   {T_entity, "T_entity"},           {T_integer, "T_integer"},
        {T_value, "T_value"},               {E_notHTML, "E_notHTML"},         {E_unexpectedEquals, "E_unexpectedEquals"},
        {'=', "'='"},
    };
    auto found = kNames.find(token);
    return found != kNames.end() ? found->second : "?";
}

// Runs the scanner alone over a file: one line per token (name, line, column, text).
std::string ScanTokens(CPage& page, const std::string& path)
{
    // The compiler needs a stream of its own and gets an empty temporary file, while the scanner
    // reads the fixture, so every token comes from the fixture.
    FILE* empty = std::tmpfile();
    CHtmlCompiler compiler(empty, page);
    FILE* input = std::fopen(path.c_str(), "rb");
    std::ostringstream out;
    {
        // The scanner lives in its own block so it is destroyed before the file under it is
        // closed.
        CHtmlScanner scanner(input, compiler);
        // Lex returns 0 at the end of input.
        for (int token = scanner.Lex(); token != 0; token = scanner.Lex())
            out << TokenName(token) << '\t' << scanner.GetLine() << '\t' << scanner.GetColumn() << '\t'
                << EscapedText(scanner.GetTokenText()) << '\n';
    }
    std::fclose(input);
    std::fclose(empty);
    return out.str();
}

using HtmlScannerTest = ScanTest;

TEST_F(HtmlScannerTest, TokenStreamMatchesTheGoldenFile)
{
    CPage* page = Start(kStartUrl);
    ASSERT_NE(page, nullptr);
    std::string tokens = ScanTokens(*page, FixturePath("tokens.htm"));
    std::string goldenPath = FixturePath("tokens.golden");
    // QV_UPDATE_GOLDEN=1 rewrites the golden file after a deliberate change of the token language.
    if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
        std::ofstream(goldenPath, std::ios::binary) << tokens;
    // The comparison is byte for byte, tabs and line ends included.
    EXPECT_EQ(tokens, ReadFileBytes(goldenPath));
}

TEST_F(HtmlScannerTest, EntityTableMatchesTheHtml4Latin1Set)
{
    // This is a fixed system path. A missing package fails the test with a hint instead of letting
    // it pass unchecked.
    const char* path = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-html401-19991224/HTMLlat1.ent";
    std::string dtd = ReadFileBytes(path);
    ASSERT_FALSE(dtd.empty()) << "w3c-sgml-lib is not installed: " << path;
    std::map<std::string, char32_t> declared;
    // Each declaration of the form <!ENTITY name CDATA "&#digits;" gives a name and its decimal
    // code point.
    std::regex entity(R"(<!ENTITY\s+(\w+)\s+CDATA\s+"&#(\d+);")");
    for (auto it = std::sregex_iterator(dtd.begin(), dtd.end(), entity); it != std::sregex_iterator(); ++it)
        declared[(*it)[1].str()] = static_cast<char32_t>(std::stoul((*it)[2].str()));
    ASSERT_EQ(declared.size(), 96u);

    std::map<std::string, char32_t> table;
    for (const HtmlEntity& e : GetHtmlEntities())
        table[std::string(e.name)] = e.character;
    // The scanner's table also holds these four markup entities, which the Latin-1 set does not
    // declare. Removing them must leave exactly the 96.
    for (const char* markup : {"lt", "gt", "amp", "quot"})
        table.erase(markup);
    EXPECT_EQ(table, declared);
    // Every name is found under its own spelling, and in upper case by its first letter's case.
    for (const auto& [name, character] : declared) {
        HtmlEntityMatch match = MatchHtmlEntity(name);
        EXPECT_EQ(match.character, character) << name;
        EXPECT_EQ(match.length, name.size()) << name;
    }
    EXPECT_EQ(MatchHtmlEntity("AGRAVE").character, U'\u00C0');
    EXPECT_EQ(MatchHtmlEntity("aGRAVE").character, U'\u00E0');
    EXPECT_EQ(MatchHtmlEntity("SZLIG").character, U'\u00DF');
    EXPECT_EQ(MatchHtmlEntity("Eth").character, U'\u00D0');
    // A match takes the longest known name at the start: "notin" stops after "not" (3) and
    // "frac12x" after "frac12" (6). A string that starts with no name gives length 0.
    EXPECT_EQ(MatchHtmlEntity("notin").length, 3u);
    EXPECT_EQ(MatchHtmlEntity("frac12x").length, 6u);
    EXPECT_EQ(MatchHtmlEntity("bogus").length, 0u);
}

TEST(HtmlNumericReferenceTest, DecodesToXmlCharactersOnly)
{
    // The flag says the digits are hex: decimal 233 is é and hex 2013 an en dash. Hex 10FFFF, the
    // highest code point, is accepted, and so is tab (9).
    EXPECT_EQ(DecodeNumericReference("233", false), U'\u00E9');
    EXPECT_EQ(DecodeNumericReference("2013", true), U'\u2013');
    EXPECT_EQ(DecodeNumericReference("10FFFF", true), U'\U0010FFFF');
    EXPECT_EQ(DecodeNumericReference("9", false), U'\t');
    // NUL, control 8, the surrogates D800 and DFFF, FFFE, anything beyond 10FFFF and digits
    // overflowing any integer all give U+FFFD.
    for (auto [digits, hex] : {std::pair{"0", false}, {"8", false}, {"D800", true}, {"DFFF", true}, {"FFFE", true},
                               {"110000", true}, {"99999999999999999999999999", false}, {"FFFFFFFFFFFF", true}})
        EXPECT_EQ(DecodeNumericReference(digits, hex), U'\uFFFD') << digits;
}

// Inputs that a rule running to the end of the file would scan in quadratic time. Each is
// about a megabyte; in linear time they take milliseconds, in quadratic time hours.
TEST_F(HtmlScannerTest, UnterminatedConstructsScanToTheEnd)
{
    // Each input starts with <html> so it is not rejected as non-HTML, and grows until it reaches
    // at least `bytes`. kSize is 1,048,576.
    auto repeat = [](std::string_view piece, size_t bytes) {
        std::string out = "<html>";
        while (out.size() < bytes)
            out += piece;
        return out;
    };
    const size_t kSize = 1 << 20;
    const std::string inputs[] = {
        repeat("<!DOCTYPE ", kSize),
        repeat("<a =", kSize),
        repeat("<a ", kSize),
        repeat("<p\t  ", kSize),
        repeat("<!-- x ", kSize),
        repeat("<?x ", kSize),
        repeat("<script>a<b ", kSize),
        "<a href=\"" + std::string(kSize, 'x'),
        "<a href='" + std::string(kSize, 'x'),
        "<a href=" + std::string(kSize, 'x'),
        "<a " + std::string(kSize, 'n'),
        "<p>&" + std::string(kSize, 'a'),
        "<p>&#" + std::string(kSize, '9'),
        repeat("<meta content=\"inte", kSize),
        repeat("&amp", kSize),
        repeat("<title>", kSize / 4),
        repeat("<base href=x>", kSize / 4),
    };
    // The fixture is reset per input, so one slow construct cannot hide behind another's state.
    for (const std::string& input : inputs) {
        TearDown();
        SetUp();
        CPage* page = ParseText(input, ScopeCheck);
        ASSERT_NE(page, nullptr);
        // A truncated construct may yield at most one link. The first 20 bytes name the failing
        // input.
        EXPECT_LE(page->GetOutgoingLinks().size(), 1u) << input.substr(0, 20);
    }
}

TEST_F(HtmlScannerTest, BinaryAndNulBytesGiveNoCrash)
{
    std::string binary;
    // These 70,000 bytes of binary noise, with no leading tag, must give no links and no crash.
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    CPage* page = ParseText(binary);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->GetOutgoingLinks().empty());

    TearDown();
    SetUp();
    // NULs sit inside a tag name, a quoted value and the text between tags. Both links are still
    // found.
    static const char kNuls[] = "<a\0 href=\"x\0y\">\0<a href=z\0>";
    page = ParseText(std::string(kNuls, sizeof(kNuls) - 1));
    ASSERT_NE(page, nullptr);
    std::vector<LinkRow> rows = Rows(*page);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "x\xEF\xBF\xBDy"); // the NUL byte stays in the text as U+FFFD
}

TEST_F(HtmlScannerTest, ReadErrorIsCaughtWithTheLinksSoFar)
{
    EnableLogging(LOG_ALL);
    CPage* page = Start(kStartUrl);
    ASSERT_NE(page, nullptr);
    // A regular file whose every read at its start fails.
    ParseHtmlFile(*page, "/proc/self/mem");
    EXPECT_NE(ReadLog().find("CPage::Parse caught unexpected error"), std::string::npos);
    EXPECT_EQ(page->GetTitle().str(), "") << "the title fallback is not reached after a failure";
}

TEST_F(HtmlScannerTest, ScannerFailureEndsTheParseAfterTheParserReturned)
{
    CPage* page = Start(kStartUrl);
    ASSERT_NE(page, nullptr);
    std::string html = "<a href=one.htm></a><a href=two.htm>" + std::string(40000, ' ') + "<a href=three.htm>";
    // three.htm lies past the 40,000 spaces. Only one.htm and two.htm are expected, so reading
    // must fail before the third anchor.
    FILE* input = OpenFailingStream(html, 20000);
    ASSERT_NE(input, nullptr);
    uint32_t code = 0;
    std::string source;
    {
        CHtmlCompiler compiler(input, *page);
        // The scanner's failure arrives as a thrown CError pointer. CErrorHolder wraps it while
        // its code and source file are read.
        try {
            compiler.Parse();
        } catch (CError* e) {
            CErrorHolder held(e);
            code = held->GetCode();
            source = held->GetSourceFile();
        }
        // AddUnusedLink runs after Parse left by exception. The anchor for two.htm is still open
        // when reading fails, and the expected rows include it.
        compiler.AddUnusedLink();
    }
    // The compiler's block ends before its stream is closed.
    std::fclose(input);
    EXPECT_EQ(code, 0xE000Au);
    EXPECT_EQ(source, "HTMLscan");
    std::vector<LinkRow> rows = Rows(*page);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "one.htm");
    EXPECT_EQ(rows[1].text, "two.htm");
}

} // namespace
} // namespace scan_test
