// Links the extractor finds: types, texts as written, positions and flags, by markup.
#include <gtest/gtest.h>

#include "ScanTestSupport.h"
#include "crawl/scan/ParseFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Utf8.h"

namespace scan_test {
namespace {

// One row of the parameterised markup table. `html` is parsed as the start page's text under
// `scope`, and `expected` is the whole list that Rows gives, in order, so a missing, extra or
// reordered link fails the case.
struct LinkCase {
    // The generator at the instantiation uses this as the gtest parameter name, so it must be
    // unique and made only of letters, digits and underscores.
    const char* name;
    const char* html;
    // ScopeMap or ScopeCheck. The IsmapImage cases show the same markup giving an extra image row
    // under ScopeCheck.
    int32_t scope;
    std::vector<LinkRow> expected;
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

// gtest builds a fresh ScanTest object for each instance, so no case sees state left by another.
class HtmlLinksTest : public ScanTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(HtmlLinksTest, FindsTheLinksOfTheMarkup)
{
    const LinkCase& c = GetParam();
    CPage* page = ParseText(c.html, c.scope);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Rows(*page), c.expected);
}

const LinkCase kLinkCases[] = {
    {"UpperCaseUnquotedAndUnclosedSingleQuoted", "<A HREF=up.htm>U</A>\n<a href='low.htm'>l", ScopeMap,
     {{1, "up.htm", 1, 7, 1}, {1, "low.htm", 2, 9, 1}}},
    {"ShortTextBeforeTheFirstTag", "abc<a href=x>", ScopeMap, {{1, "x", 1, 2, 1}}},
    {"ByteOrderMark", "\xEF\xBB\xBF<a href='x'>", ScopeMap, {{1, "x", 1, 2, 1}}},
    {"SevenCharactersAreNoHtml", "abcdefg<a href=x>", ScopeMap, {}},
    {"RelNoMapIsAddedWithItsFlag", "<a rel=\"NoMap\" href=n>", ScopeMap, {{1, "n", 1, 7, 3}}},
    {"IsmapImageInMapScope", "<a href=m><img src=i.gif ismap></a>", ScopeMap, {{4, "m", 1, 2, 1}}},
    {"IsmapImageInCheckScope", "<a href=m><img src=i.gif ismap></a>", ScopeCheck,
     {{3, "i.gif", 1, 7, 1}, {4, "m", 1, 2, 1}}},
    {"FramesOnlyFromFrameTags",
     "<frame src=f.htm><frameset src=s.htm><iframe src=i.htm><link href=l.css><script src=s.js></script>", ScopeMap,
     {{2, "f.htm", 1, 6, 1}}},
    {"ScriptBodyYieldsNoTags", "<script>if(a<b)document.write(\"<a href=x>\")</script><a href=y>", ScopeMap,
     {{1, "y", 1, 2, 1}}},
    {"ScriptStartTagBrokenByAnotherTag", "<script <b>x<a href=z></script><a href=y>", ScopeMap, {{1, "y", 1, 2, 1}}},
    {"NamedReferencesWithoutSemicolonStayInValues", "<a href=\"q?a=1&not=2&amp;b=3&section=4\">", ScopeMap,
     {{1, "q?a=1&not=2&b=3&section=4", 1, 26, 1}}},
    {"EqualsSignInsideAnUnquotedValue", "<a href=page.asp?id=5&x=1>", ScopeMap, {{1, "page.asp?id=5&x=1", 1, 18, 1}}},
    {"LineEndInsideAQuotedValue", "<a href=\"a\nb.htm\">", ScopeMap, {{1, "ab.htm", 2, 7, 1}}},
    {"PositionAtFileStart", "<a href=\"x.htm\">", ScopeMap, {{1, "x.htm", 1, 6, 1}}},
    {"PositionAfterALineEndInText", "<p>\n<a href=\"x.htm\">", ScopeMap, {{1, "x.htm", 2, 7, 1}}},
    {"EntityCountsOneColumn", "<a href=\"a&amp;b\">", ScopeMap, {{1, "a&b", 1, 4, 1}}},
    {"NumericReferencesInAValue", "<a href=\"caf&#233;&#xe9;.htm\">", ScopeMap, {{1, "caf\xC3\xA9\xC3\xA9.htm", 1, 10, 1}}},
    {"AnchorWithoutHrefAddsNothing", "<a name=top>x</a>", ScopeMap, {}},
    {"SecondHrefFlushesTheFirst", "<a href=one href=two></a>", ScopeMap, {{1, "one", 1, 4, 1}, {1, "two", 1, 7, 1}}},
    {"BrokenAttributesStillFindTheLink", "<p =x><meta content=\"inte x\"><a foo+ href=y>", ScopeMap,
     {{1, "y", 1, 9, 1}}},
    {"PageEndingInsideATag", "<a href=x><a href=\"y", ScopeMap, {{1, "x", 1, 2, 1}}},
    {"UnterminatedCommentHidesTheRest", "<p><!-- <a href=x>", ScopeMap, {}},
    {"CommentEndsAtArrow", "<!-- c --><a href=x>", ScopeMap, {{1, "x", 1, 2, 1}}},
    {"TabsAndLineEndsLeaveAddresses", "<a href=\"\ta\r\nb\rc.htm\">", ScopeMap, {{1, "abc.htm", 3, 7, 1}}},
    // After a doubled '=' the name or number that follows is the value, never an earlier value.
    {"ValueAfterADoubledEqualsSign", "<a href=\"one\">1</a><a href==two>2</a><a href==5>", ScopeMap,
     {{1, "one", 1, 4, 1}, {1, "two", 1, 5, 1}, {1, "5", 1, 6, 1}}},
};

// Each instance is named from its LinkCase, so a failure reads
// Markup/HtmlLinksTest.FindsTheLinksOfTheMarkup/<name>.
INSTANTIATE_TEST_SUITE_P(Markup, HtmlLinksTest, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

using HtmlExtractTest = ScanTest;

TEST_F(HtmlExtractTest, BaseHrefReplacesTheBaseLink)
{
    // The base element replaces the base link, and the later relative x.htm resolves against it
    // rather than against the start page.
    CPage* page = ParseText("<base href=\"http://other.qtest.localhost/b/\"><a href=x.htm>");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetBaseLink().GetAbsoluteUrl().str(), "http://other.qtest.localhost/b/");
    ASSERT_EQ(page->GetOutgoingLinks().size(), 1u);
    EXPECT_EQ(page->GetOutgoingLinks()[0]->GetAbsoluteUrl().str(), "http://other.qtest.localhost/b/x.htm");
}

TEST_F(HtmlExtractTest, AreaLinksFollowTheSettingWhileRefreshAndParamStay)
{
    // There are three sources: an area, a refresh meta whose content yields next.htm from after
    // "url=", and a param whose value is cut at '|', giving m.swf.
    const char* html = "<area href=a.htm><meta http-equiv=refresh content=\"5; url=next.htm\">"
                       "<param name=movieURL value=\"m.swf|b\">";
    Prefs().useParamTags = 1;
    Prefs().useAreaTags = 1;
    CPage* page = ParseText(html);
    ASSERT_NE(page, nullptr);
    std::vector<LinkRow> withAreas = Rows(*page);
    ASSERT_EQ(withAreas.size(), 3u);
    EXPECT_EQ(withAreas[0].text, "a.htm");
    EXPECT_EQ(withAreas[1].text, "next.htm");
    // The rows follow document order, whatever tag kind each link came from.
    EXPECT_EQ(withAreas[2].text, "m.swf");

    // TearDown then SetUp rebuilds the fixture, so the second parse does not run against the first
    // one's state. The same pair recurs in the tests below.
    TearDown();
    SetUp();
    Prefs().useParamTags = 1;
    Prefs().useAreaTags = 0;
    // Logging starts only after the reset. The check reads the entry written when the area link is
    // skipped.
    EnableLogging(LOG_WINDOWS);
    page = ParseText(html);
    ASSERT_NE(page, nullptr);
    std::vector<LinkRow> withoutAreas = Rows(*page);
    ASSERT_EQ(withoutAreas.size(), 2u);
    EXPECT_EQ(withoutAreas[0].text, "next.htm");
    EXPECT_EQ(withoutAreas[1].text, "m.swf");
    EXPECT_NE(ReadLog().find("AddURL: ignoring <AREA href=a.htm> due to prefs setting"), std::string::npos);
}

TEST_F(HtmlExtractTest, ParamLinksOnlyWithTheSettingAndALinkName)
{
    // With useParamTags off, a param gives no link even when it has a link name.
    Prefs().useParamTags = 0;
    CPage* page = ParseText("<param name=movieURL value=\"a.swf|b\">");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->GetOutgoingLinks().empty());

    TearDown();
    SetUp();
    Prefs().useParamTags = 1;
    // The quality param has no link name and gives no row. The HREF param names its link after the
    // value, yet still gives one.
    page = ParseText("<param name=movieURL value=\"a.swf|b\"><param name=quality value=high>"
                     "<param value=h.htm name=HREF>");
    ASSERT_NE(page, nullptr);
    std::vector<LinkRow> rows = Rows(*page);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "a.swf");
    // The link is made when the tag ends, after the next token was read.
    EXPECT_EQ(rows[1].text, "h.htm");
}

TEST_F(HtmlExtractTest, RobotsNofollowDropsLaterLinks)
{
    // With the robot protocol on, nofollow acts from where the meta stands: before.htm, found
    // earlier, is kept and after.htm is dropped.
    Prefs().useRobotProtocol = 1;
    EnableLogging(LOG_WINDOWS);
    CPage* page = ParseText("<a href=before.htm></a><meta name=robots content=\"index,NOFOLLOW\"><a href=after.htm></a>");
    ASSERT_NE(page, nullptr);
    std::vector<LinkRow> rows = Rows(*page);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "before.htm");
    // The page also loses its follow-links flag and the main site is marked blocked.
    EXPECT_FALSE(page->HasFlag(kPageFollowLinks));
    EXPECT_TRUE(Web().GetMainSite()->IsBlocked());
    EXPECT_NE(ReadLog().find("AddMeta: ignoring links due to Robots META tag"), std::string::npos);
}

TEST_F(HtmlExtractTest, RobotsMetaIgnoredWithoutTheRobotProtocol)
{
    // With the protocol off, even content=none changes nothing.
    Prefs().useRobotProtocol = 0;
    CPage* page = ParseText("<meta name=robots content=none><a href=after.htm></a>");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Rows(*page).size(), 1u);
    EXPECT_TRUE(page->HasFlag(kPageFollowLinks));
    EXPECT_FALSE(Web().GetMainSite()->IsBlocked());
}

TEST_F(HtmlExtractTest, ContentTypeMetaSetsTheCharsetUnlessUtf16)
{
    // The title's byte E9 is Latin-1 é. It comes out as the UTF-8 C3 A9 only because the meta
    // element's charset was applied to the text.
    CPage* page = ParseText("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
                            "<title>Caf\xE9</title>");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetContentType().str(), "text/html");
    EXPECT_EQ(page->GetCharset().str(), "iso-8859-1");
    EXPECT_EQ(page->GetTitle().str(), "Caf\xC3\xA9");

    TearDown();
    SetUp();
    // A utf-16 label is not taken. The test only asks that the charset be anything else.
    page = ParseText("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-16\">");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->GetCharset().str(), "utf-16");
}

TEST_F(HtmlExtractTest, TitleTakesTheFirstNonBlankTitle)
{
    // The first title wins. Its "&nbsp;" with a semicolon becomes a plain space, so two spaces
    // follow Café.
    CPage* page = ParseText("<title>Caf&eacute; &nbsp;x</title><title>Second</title>");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetTitle().str(), "Caf\xC3\xA9  x");

    TearDown();
    SetUp();
    // A title that is only blank is passed over for the next one.
    page = ParseText("<title> </title><title>Second</title>");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetTitle().str(), "Second");
}

TEST_F(HtmlExtractTest, NoTitleGivesThePageAddress)
{
    CPage* page = ParseText("<p>no title</p>");
    ASSERT_NE(page, nullptr);
    // With no title, the page's title falls back to its own address.
    EXPECT_EQ(page->GetTitle().str(), kStartUrl);
}

struct EntityCase {
    const char* written;
    const char* decoded;
};

TEST_F(HtmlExtractTest, EntitiesInTitles)
{
    // Known names decode even without ';' (&ampx, &copy2026). An upper-case name gives the capital
    // or small letter by its first letter's case. Numeric references to 0, to 1, to a surrogate,
    // beyond U+10FFFF or with overflowing digits give U+FFFD. An unknown name stays as written.
    // &nbsp with a semicolon becomes a plain space; without one it becomes U+00A0.
    const EntityCase cases[] = {
        {"&ampx", "&x"},
        {"&nbspx", "\xC2\xA0x"},
        {"a&nbsp;b", "a b"},
        {"&AGRAVE;", "\xC3\x80"},
        {"&agrave;", "\xC3\xA0"},
        {"&SZLIG;", "\xC3\x9F"},
        {"&#8211;", "\xE2\x80\x93"},
        {"&#x2013;", "\xE2\x80\x93"},
        {"a&#0;", "a\xEF\xBF\xBD"},
        {"a&#xD800;", "a\xEF\xBF\xBD"},
        {"a&#99999999999999999999;", "a\xEF\xBF\xBD"},
        {"a&#x110000;", "a\xEF\xBF\xBD"},
        {"a&#1;", "a\xEF\xBF\xBD"},
        {"&bogus;", "&bogus;"},
        {"&lt;&gt;&quot;", "<>\""},
        {"&copy2026", "\xC2\xA9" "2026"},
    };
    for (const EntityCase& c : cases) {
        // The reset per case makes each title the only title of a fresh parse.
        TearDown();
        SetUp();
        CPage* page = ParseText(std::string("<title>") + c.written + "</title>");
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetTitle().str(), c.decoded) << c.written;
    }
}

TEST_F(HtmlExtractTest, EntitiesGiveTheSameTextOnUtf8AndLatin1Pages)
{
    // The same markup runs under each charset. References give UTF-8 in both, so on a Latin-1 page
    // é from a reference never becomes the single byte E9.
    for (const char* charset : {"utf-8", "iso-8859-1"}) {
        TearDown();
        SetUp();
        CPage* page = Start(kStartUrl);
        ASSERT_NE(page, nullptr);
        // The charset is set as a server header would give it, before the parse.
        page->GetHeaders().SetContentType(std::string("text/html; charset=") + charset);
        ParseHtmlFile(*page, WriteFile("e.htm", "<title>&eacute;&#233;</title><a href=\"&eacute;&#233;.htm\">"));
        EXPECT_EQ(page->GetTitle().str(), "\xC3\xA9\xC3\xA9") << charset;
        ASSERT_EQ(page->GetOutgoingLinks().size(), 1u);
        EXPECT_EQ(page->GetOutgoingLinks()[0]->GetWrittenUrl().str(), "\xC3\xA9\xC3\xA9.htm") << charset;
    }
}

TEST_F(HtmlExtractTest, InvalidBytesAndWrongCharsetsStillGiveUtf8)
{
    CPage* page = Start(kStartUrl);
    ASSERT_NE(page, nullptr);
    page->GetHeaders().SetContentType("text/html; charset=utf-8");
    // The bytes hold stray and truncated UTF-8 and a NUL. sizeof minus one keeps the embedded NUL,
    // which building from a C string would cut at.
    static const char kBad[] = "<title>a\xFF\xC3(\0b</title><a href=\"x\xE9\xFE\0.htm\">";
    ParseHtmlFile(*page, WriteFile("bad.htm", std::string(kBad, sizeof(kBad) - 1)));
    EXPECT_TRUE(IsValidUtf8(page->GetTitle().view()));
    ASSERT_EQ(page->GetOutgoingLinks().size(), 1u);
    EXPECT_TRUE(IsValidUtf8(page->GetOutgoingLinks()[0]->GetWrittenUrl().view()));
    EXPECT_TRUE(IsValidUtf8(page->GetOutgoingLinks()[0]->GetAbsoluteUrl().view()));
}

TEST_F(HtmlExtractTest, NulBytesInTextsBecomeReplacementCharacters)
{
    CPage* page = Start(kStartUrl);
    ASSERT_NE(page, nullptr);
    static const char kNul[] = "<!DOCTYPE ht\0ml><title>a\0b</title><a href=\"n\0ul.htm\">";
    ParseHtmlFile(*page, WriteFile("nul.htm", std::string(kNul, sizeof(kNul) - 1)));
    EXPECT_EQ(page->GetTitle().str(), "a\xEF\xBF\xBD" "b");
    // The NUL in the doctype is replaced too, not only those in texts and addresses.
    EXPECT_EQ(page->GetDocType().str(), "<!DOCTYPE ht\xEF\xBF\xBDml>");
    ASSERT_EQ(page->GetOutgoingLinks().size(), 1u);
    const CLink& link = *page->GetOutgoingLinks()[0];
    EXPECT_EQ(link.GetWrittenUrl().str(), "n\xEF\xBF\xBDul.htm");
    EXPECT_EQ(link.GetProtocol(), ProtocolHttp);
    // The replacement character survives into the absolute address, resolved against the start
    // page's directory /dir/.
    EXPECT_EQ(link.GetAbsoluteUrl().str(), "http://www.qtest.localhost/dir/n\xEF\xBF\xBDul.htm");
}

TEST_F(HtmlExtractTest, XmlFlagAndDocType)
{
    // An XML declaration sets the flag. The doctype is kept whole, without the CR LF around it.
    CPage* page = ParseText("<?xml version=\"1.0\"?>\r\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\">\r\n<html>");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->HasFlag(kPageXml));
    EXPECT_EQ(page->GetDocType().str(), "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0//EN\">");

    TearDown();
    SetUp();
    // An xmlns attribute alone also sets the flag; another attribute, below, does not.
    page = ParseText("<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->HasFlag(kPageXml));

    TearDown();
    SetUp();
    page = ParseText("<html lang=en>");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->HasFlag(kPageXml));
}

TEST_F(HtmlExtractTest, LineEndsOfEveryKindCountAlike)
{
    std::string markup = "<html>\n<head><title>t</title></head>\n<body>\ntext\n<a\nhref=\"a.htm\">a</a> <a href=b.htm\n>"
                         "b</a>\n<img src=\"c\nd.gif\"></body>\n";
    std::vector<std::vector<LinkRow>> results;
    // The same markup, with each \n rewritten as CR LF and then as a lone CR, must give identical
    // rows.
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        TearDown();
        SetUp();
        std::string text;
        for (char c : markup)
            text += c == '\n' ? std::string(lineEnd) : std::string(1, c);
        // ScopeCheck makes the image's src the third row.
        CPage* page = ParseText(text, ScopeCheck);
        ASSERT_NE(page, nullptr);
        std::vector<LinkRow> rows = Rows(*page);
        for (LinkRow& row : rows)
            row.column = 0; // a quoted value collects its line end, which may be two bytes
        results.push_back(rows);
    }
    ASSERT_EQ(results[0].size(), 3u);
    EXPECT_EQ(results[0][0].line, 6);
    EXPECT_EQ(results[0][1].line, 6);
    EXPECT_EQ(results[0][2].line, 9);
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

TEST_F(HtmlExtractTest, PositionOverrideReplacesEveryPosition)
{
    Prefs().useParamTags = 1;
    // The extra arguments 12 and 4 override positions. Four links spread over three lines all
    // report 12:4, including the param named url, which counts here because useParamTags is on.
    CPage* page = ParseText("<a href=a>\n<frame src=f><param name=url value=p>\n<meta http-equiv=refresh content=\"0;url=r\">",
                            ScopeMap, 12, 4);
    ASSERT_NE(page, nullptr);
    std::vector<LinkRow> rows = Rows(*page);
    ASSERT_EQ(rows.size(), 4u);
    for (const LinkRow& row : rows) {
        EXPECT_EQ(row.line, 12) << row.text;
        EXPECT_EQ(row.column, 4) << row.text;
    }
}

TEST_F(HtmlExtractTest, ParseErrorsAreLoggedAndParsingGoesOn)
{
    EnableLogging(LOG_WINDOWS);
    // All three broken tags are logged, yet y is still found: one row.
    CPage* page = ParseText("<p =x>\n<meta content=\"inte x\">\n<a foo+ href=y></a><title lang=en>t</title>");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Rows(*page).size(), 1u);
    std::string log = ReadLog();
    // The broken tag is reported once its attributes are read, at the next tag.
    EXPECT_NE(log.find("line 2: unexpected '=' after tag name"), std::string::npos) << log;
    EXPECT_NE(log.find("line 2: missing \" after CONTENT=\"Inte"), std::string::npos) << log;
    EXPECT_NE(log.find("line 3: unexpected character after foo+"), std::string::npos) << log;
    EXPECT_NE(log.find("line 3: unexpected attribute after"), std::string::npos) << log;
}

TEST_F(HtmlExtractTest, NotHtmlIsLoggedWithoutLinks)
{
    EnableLogging(LOG_WINDOWS);
    // The text before the first tag is too long for HTML, so the whole file is rejected and the
    // later anchor is never read.
    CPage* page = ParseText("Plain text file with <a href=x> later");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->GetOutgoingLinks().empty());
    EXPECT_NE(ReadLog().find("line 1: document does not start with an HTML tag"), std::string::npos);
}

TEST_F(HtmlExtractTest, MissingFileIsLoggedAndReturns)
{
    // Logging widens to LOG_ALL here. The test expects the open failure in the log and
    // ParseHtmlFile to return instead of throwing.
    EnableLogging(LOG_ALL);
    CPage* page = Start(kStartUrl);
    ASSERT_NE(page, nullptr);
    ParseHtmlFile(*page, m_dir / "missing.htm");
    std::string log = ReadLog();
    EXPECT_NE(log.find("CFileHandle::fopen"), std::string::npos);
    EXPECT_NE(log.find("failed: couldn't open file"), std::string::npos) << log;
}

TEST_F(HtmlExtractTest, InstalledAsTheModelsParser)
{
    CPage* page = Start(kStartUrl);
    ASSERT_NE(page, nullptr);
    // This calls the model's own ParseFile rather than ParseHtmlFile. Finding the link shows that
    // call reaches this extractor.
    page->ParseFile(WriteFile("hook.htm", "<a href=h.htm>"));
    ASSERT_EQ(page->GetOutgoingLinks().size(), 1u);
    EXPECT_EQ(page->GetOutgoingLinks()[0]->GetWrittenUrl().str(), "h.htm");
}

TEST_F(HtmlExtractTest, StopRequestEndsTheParseWithTheLinksSoFar)
{
    // That makes 2,002 anchors, with stop.htm second.
    std::string html = "<a href=first.htm></a><a href=stop.htm></a>";
    for (int i = 0; i < 2000; ++i)
        html += "<a href=more" + std::to_string(i) + ".htm></a>";
    CPage* page = Start(kStartUrl);
    ASSERT_NE(page, nullptr);
    // The run is put in the checking state first; the hook below moves it to stopping.
    m_runState.Set(kRunChecking);
    // The user presses Stop while the parse is under way: when the model refuses stop.htm.
    page->GetSite()->AddExclusion(std::make_unique<CLink>(LinkPattern, "*/stop.htm", nullptr));
    // hasChecker says yes to any name and checkPage does nothing, so refusing stop.htm reaches
    // addPageIssue. That is where the run turns to stopping.
    CheckingHooks checking;
    checking.hasChecker = [](std::string_view) { return true; };
    checking.checkPage = [](CPage&) {};
    checking.addPageIssue = [this](std::string_view, CPage&, int32_t, int32_t) { m_runState.Set(kRunStopping); };
    SetCheckingHooks(std::move(checking));
    ParseHtmlFile(*page, WriteFile("long.htm", html));
    std::vector<LinkRow> rows = Rows(*page);
    // stop.htm stays in the rows although it was refused. None of the 2,000 later anchors appear.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "first.htm");
    EXPECT_EQ(rows[1].text, "stop.htm");
}

} // namespace
} // namespace scan_test
