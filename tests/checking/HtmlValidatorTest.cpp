// The markup checker over real parses: which pages are XML, the mirror of a page (golden dumps),
// the hand-over of style sheets and scripts, the message rules of the page check (status filter,
// missing DTD, feeds), pages without a DTD and page encodings.
#include <gtest/gtest.h>

#include "HtmlTestSupport.h"
#include "foundation/DebugLog.h"
#include "support/FileBytes.h"
#include "support/LogCapture.h"

namespace checking_test {

std::string MarkupFixture(const std::string& name)
{
    return ReadFileBytes(std::string(QV_TEST_DATA_DIR) + "/markup/" + name);
}

void ExpectMarkupGolden(const std::string& name, const std::string& dump)
{
    // The build's catalogue folder differs from machine to machine.
    const std::string catalogues = QV_BUILD_INSTALL_FOLDER "Schemas/sgml-lib";
    std::string text = dump;
    for (size_t at = text.find(catalogues); at != std::string::npos; at = text.find(catalogues, at))
        text.replace(at, catalogues.size(), "<catalogues>");
    EXPECT_EQ(text, ReadGolden(std::string(QV_TEST_DATA_DIR) + "/markup/" + name, text)) << name;
}

namespace {

constexpr const char* kTransitional = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n";

TEST_F(HtmlValidatorTest, WhichPagesAreXml)
{
    struct Case {
        uint32_t flags;
        std::string docType;
        std::string contentType;
        bool xml;
    };
    const std::string xhtml = "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">";
    const Case cases[] = {
        {0, xhtml, "text/html", true},
        {kPageXml, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", "application/xhtml+xml", false},
        {kPageXml, "", "text/html", true},
        {0, "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\">", "text/html", true},
        {0, "<!DOCTYPE math PUBLIC \"-//W3C//DTD MathML 2.0//EN\">", "text/html", true},
        {0, "<!DOCTYPE smil PUBLIC \"-//W3C//DTD SMIL 2.0//EN\">", "text/html", true},
        {0, "", "application/xhtml+xml", true},
        {0, "", "text/xml", true},
        {0, "<!doctype html public \"-//w3c//dtd html 4.01//en\">", "text/html", false},
        {0, "", "text/html", false},
    };
    // A checker that answers the question for the page it is run on.
    bool answer = false;
    class Probe : public CHtmlValidator {
    public:
        Probe(CValidator& creator, bool& answer) : CHtmlValidator(creator), m_answer(answer) {}
        void ParseMimeType(const std::string&, std::string_view) override { m_answer = IsXmlDocument(); }

    private:
        bool& m_answer;
    };
    ScopedChecker probe("html", [&answer](CValidator& creator) -> std::unique_ptr<CValidator> {
        return std::make_unique<Probe>(creator, answer);
    });
    for (const Case& c : cases) {
        Check("", c.contentType, HttpOk, "", c.flags, c.docType);
        EXPECT_EQ(answer, c.xml) << c.docType << " " << c.contentType;
    }
}

TEST_F(HtmlValidatorTest, MirrorOfPages)
{
    struct Case {
        const char* fixture;
        const char* contentType;
        const char* golden;
        std::string ids;
    };
    const Case cases[] = {
        // Implied head and tbody, omitted end tags, a token value in lower case, implied and
        // defaulted attributes absent, comments, references, text two lines down.
        {"html401-strict.html", "text/html", "html401-strict.golden",
         "W3cHtml65-MAP-P-H1-H2-H3-H4-H5-H6-PRE-DIV-ADDRESS W3cHtml68-A"},
        // The XML declaration, a prefixed element, xml:lang, no xmlns.
        {"xhtml10-strict.html", "application/xhtml+xml", "xhtml10-strict.golden",
         "W3cHtml108-xmlns3asvg W3cHtml76-svg3arect"},
    };
    // The golden dumps hold the markup checker's mirror alone, not the script checker's tree.
    ScopedChecker noScripts("jscript", nullptr);
    for (const Case& c : cases) {
        CheckedMarkup result = Check(MarkupFixture(c.fixture), c.contentType);
        ExpectMarkupGolden(c.golden, result.dump);
        EXPECT_EQ(result.Ids(), c.ids) << c.fixture;
        EXPECT_EQ(result.parseState, ParseNormal) << c.fixture;
        EXPECT_EQ(result.kind, "html") << c.fixture;
    }
}

// Ids, references to ids and other names keep the case the page wrote on every path; keywords
// of an attribute's list of values (align, shape) read in lower case.
TEST_F(HtmlValidatorTest, IdsAndNamesKeepTheirCase)
{
    struct Case {
        std::string page;
        const char* contentType;
        std::string values; // the model's id, for and align/shape values, in document order
    };
    const Case cases[] = {
        {"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
         "<title>t</title>\n<h2 id=\"Sec-One\">One</h2><p><label for=Field-A>A</label>\n<input id=\" Field-A \">"
         "<map name=\"m\"><area shape=RECT alt=\"x\" href=\"x\"></map></p>\n",
         "text/html", "Sec-One Field-A Field-A rect"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
         "<head><title>t</title></head><body><div id=\"Part-TWO\" align=\"center\"><p>x</p></div></body></html>\n",
         "application/xhtml+xml", "Part-TWO center"},
        {"<!DOCTYPE html><title>t</title><section id=\"module.ClassName\"><label for=\"Q\">q</label></section>\n",
         "text/html", "module.ClassName Q"},
    };
    for (const Case& c : cases) {
        CheckedMarkup result = Check(c.page, c.contentType);
        std::string values;
        for (XmlNode node : Select(*result.root, "//@id | //@for | //@align | //@shape"))
            values += (values.empty() ? "" : " ") + Value(node);
        EXPECT_EQ(values, c.values) << c.page << result.dump;
    }
}

TEST_F(HtmlValidatorTest, OmittedEndTagsAreMarkedOnTheirElement)
{
    CheckedMarkup result = Check(MarkupFixture("html401-strict.html"));
    const CValidator& root = *result.root;
    std::vector<XmlNode> marked = Select(root, "//*[@wsx-end-tag-omitted]");
    ASSERT_EQ(marked.size(), 1u) << result.dump;
    EXPECT_EQ(Name(marked[0]), "a");
    EXPECT_EQ(Attr(marked[0], "wsx-end-tag-omitted"), "-1");
    // The page's language went to the text statistics.
    EXPECT_EQ(Attr(Select(root, "/doc/html")[0], "lang"), "fr");
}

TEST_F(HtmlValidatorTest, StyleSheetsAndScriptsGoToTheirCheckers)
{
    std::vector<RecordedBuffer> buffers;
    auto recorder = [&buffers](CValidator& creator) -> std::unique_ptr<CValidator> {
        return std::make_unique<CRecordingChecker>(creator, buffers);
    };
    ScopedChecker css("css", recorder);
    ScopedChecker script("jscript", recorder);
    struct Case {
        std::string page;
        const char* contentType;
        std::vector<std::string> buffers; // "type line text"; a sheet gets its line breaks as LF
    };
    const Case cases[] = {
        {std::string(kTransitional) + "<title>t</title>\n<style type=\"text/css\">\np { color: red }\n</style>\n"
                                      "<script type=\"text/javascript\">if (a < b) x();</script>\n",
         "text/html", {"text/css 3 \np { color: red }", "text/javascript 6 if (a < b) x();"}},
        // XHTML keeps comments in scripts: the text of the first is passed on, unless it begins
        // with "#" (a server-side instruction).
        {MarkupFixture("xhtml10-strict.html"), "application/xhtml+xml",
         {"text/javascript 6 \r//\r\r\r\r\nvar x = a;\r\n//", "text/css 10 "}},
    };
    for (const Case& c : cases) {
        buffers.clear();
        CheckedMarkup result = Check(c.page, c.contentType);
        std::vector<std::string> seen;
        for (const RecordedBuffer& b : buffers)
            seen.push_back(b.mimeType + " " + std::to_string(b.line) + " " + b.text);
        EXPECT_EQ(seen, c.buffers) << result.dump;
    }
}

TEST_F(HtmlValidatorTest, PagesThatAreNoSuccessRecordOnlyErrors)
{
    // The framework parses only successful pages; a page whose status is no success by the time
    // its messages arrive records only errors. 338 is a warning; 25 and 325 are errors of the
    // same rule.
    int32_t status = HttpOk;
    class StatusPass : public CHtmlValidator {
    public:
        StatusPass(CValidator& creator, int32_t status) : CHtmlValidator(creator), m_status(status) {}
        void ParseMimeType(const std::string& path, std::string_view mimeType) override
        {
            GetPage()->GetHeaders().status = m_status;
            CHtmlValidator::ParseMimeType(path, mimeType);
        }

    private:
        int32_t m_status;
    };
    ScopedChecker html("html", [&status](CValidator& creator) -> std::unique_ptr<CValidator> {
        return std::make_unique<StatusPass>(creator, status);
    });
    std::string page = std::string(kTransitional) + "<title>t</title>\n<p>a &zz; b\n";
    struct Case {
        int32_t status;
        std::string positions;
    };
    const Case cases[] = {
        {HttpOk, "(3,7) (3,7) (3,9)"},
        {HttpNotFound, "(3,7) (3,9)"},
    };
    for (const Case& c : cases) {
        status = c.status;
        CheckedMarkup result = Check(page);
        EXPECT_EQ(result.issues, (std::map<std::string, std::string>{{"W3cHtmlValEntity", c.positions}}))
            << c.status;
    }
}

TEST_F(HtmlValidatorTest, AnUnknownDtdEndsTheMessagesOfThePage)
{
    CheckedMarkup result =
        Check("<!DOCTYPE html SYSTEM \"local.dtd\">\n<html><head><title>t</title></head><body><zork>x</zork></body></html>\n");
    EXPECT_EQ(result.Ids(), "W3cHtml2208-local2edtd W3cHtml323 W3cHtmlBadDocType");
    EXPECT_EQ(result.issues["W3cHtmlBadDocType"], "(1,34)");
    EXPECT_EQ(result.parseState, ParseMarkupGivenUp);
    // The page is still mirrored.
    EXPECT_NE(result.dump.find("zork"), std::string::npos);
}

TEST_F(HtmlValidatorTest, AFeedDropsItsMarkupIssues)
{
    CheckedMarkup result = Check("<rss version=\"2.0\"><channel><title>t</title><zork/><item>x</item></channel></rss>\n");
    EXPECT_TRUE(result.issues.empty()) << result.Ids();
    EXPECT_EQ(result.parseState, ParseNewsFeed);
    EXPECT_EQ(result.kind, "rss");
    EXPECT_NE(result.dump.find("channel"), std::string::npos);
}

TEST_F(HtmlValidatorTest, AFlashPageIsMirroredWithoutIssues)
{
    class FlashPass : public CHtmlValidator {
    public:
        using CHtmlValidator::CHtmlValidator;
        void ParseMimeType(const std::string& path, std::string_view mimeType) override
        {
            SetParseState(ParseFlashMovie);
            CHtmlValidator::ParseMimeType(path, mimeType);
        }
    };
    ScopedChecker flash("html", [](CValidator& creator) -> std::unique_ptr<CValidator> {
        return std::make_unique<FlashPass>(creator);
    });
    CheckedMarkup result = Check(MarkupFixture("html401-strict.html"));
    EXPECT_TRUE(result.issues.empty()) << result.Ids();
    EXPECT_EQ(result.parseState, ParseFlashMovie);
    EXPECT_NE(result.dump.find("\"First\""), std::string::npos);
}

// Pages served as HTML that name no DTD get the tree a browser builds: "p" ends before a block,
// never before time, mark, data, svg or picture; boolean attributes carry their name; a track
// is a child of its video, beside the source; ids keep their case.
TEST_F(HtmlValidatorTest, PagesWithoutADtdGetTheTreeABrowserBuilds)
{
    std::vector<RecordedBuffer> buffers;
    ScopedChecker script("jscript", [&buffers](CValidator& creator) -> std::unique_ptr<CValidator> {
        return std::make_unique<CRecordingChecker>(creator, buffers);
    });
    CheckedMarkup html = Check(MarkupFixture("html5.html"));
    EXPECT_EQ(html.Ids(), "W3cHtml188");
    EXPECT_EQ(html.issues["W3cHtml188"], "(1,15)");
    EXPECT_EQ(html.parseState, ParseNormal);
    ExpectMarkupGolden("html5.golden", html.dump);
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0].text, "for (i=0;i<n;i++) { if (a<b && c) x(); }");
    const CValidator& root = *html.root;
    EXPECT_EQ(Select(root, "/doc/html/body/nav/ul/li").size(), 2u);
    EXPECT_EQ(Attr(Select(root, "//a")[0], "href"), "x?a=1&b=2");
    EXPECT_EQ(Attr(Select(root, "/doc/wsx-doctype")[0], "name"), "html");
    EXPECT_TRUE(Select(root, "/doc/wsx-doctype/@publicid").empty());
    EXPECT_EQ(Select(root, "//p[time][mark][data][svg/title][picture/img]").size(), 1u) << html.dump;
    EXPECT_EQ(Select(root, "//svg[@viewBox='0 0 10 10']").size(), 1u);
    EXPECT_EQ(Select(root, "//video[@controls='controls'][@autoplay='autoplay'][@muted='muted']/track").size(), 1u);
    EXPECT_TRUE(Select(root, "//source/track").empty());
    EXPECT_EQ(Select(root, "//input[@required='required'] | //div[@hidden='hidden']").size(), 2u);
    EXPECT_EQ(Select(root, "//section[@id='Part-TWO']").size(), 1u);

    // Served as XML, such a page is read for its well-formedness.
    CheckedMarkup xhtml = Check(MarkupFixture("xhtml5.html"), "application/xhtml+xml");
    EXPECT_EQ(xhtml.Ids(), "W3cHtml188 W3cHtml70-br");
    EXPECT_EQ(xhtml.issues["W3cHtml188"], "(2,15)");
    EXPECT_NE(xhtml.dump.find("\"t &#38; \xC2\xA9\""), std::string::npos) << xhtml.dump;
}

TEST_F(HtmlValidatorTest, WhichPagesTakeTheHtml5Parser)
{
    struct Case {
        std::string page;
        const char* contentType;
        bool html5; // its model has the implied head the HTML5 parser makes
    };
    // Only the HTML5 parser takes all of it without a message and keeps the attribute's case.
    const std::string body = "<title>t</title><p>x<br><svg viewBox=\"0 0 1 1\"></svg>\n";
    const Case cases[] = {
        {"<!DOCTYPE html>" + body, "text/html", true},
        {"<!doctype HTML>" + body, "text/html", true},
        {body, "text/html", true},
        {"<!DOCTYPE html SYSTEM \"about:legacy-compat\">" + body, "text/html", true},
        // A leftover XML declaration or xmlns, or "/>" on void elements: still HTML.
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\"><meta charset=\"utf-8\" />"
         "<meta name=\"a\" content=\"b\">" + body, "text/html", true},
        {std::string(kTransitional) + body, "text/html", false},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body><p>x</p></body></html>\n",
         "text/html", false},
        {"<!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body/></html>\n",
         "application/xhtml+xml", false},
    };
    for (const Case& c : cases) {
        CheckedMarkup result = Check(c.page, c.contentType);
        bool parserMessages = false;
        for (const auto& [id, positions] : result.issues)
            parserMessages = parserMessages || (id != "W3cHtml188" && id.size() > 7 && id[7] >= '0' && id[7] <= '9' &&
                                                !id.starts_with("W3cHtml5-"));
        bool html5 = !parserMessages && !Select(*result.root, "//svg/@viewBox").empty();
        EXPECT_EQ(html5, c.html5) << c.page << "\n" << result.Ids() << "\n" << result.dump;
        EXPECT_EQ(result.issues.count("W3cHtml5-MissingDoctype"), c.page.starts_with("<title>") ? 1u : 0u) << c.page;
        for (const auto& [id, positions] : result.issues)
            EXPECT_FALSE(c.html5 && id.starts_with("W3cHtml") && id != "W3cHtml188" &&
                         id != "W3cHtml5-MissingDoctype" && id != "W3cHtml5-ProcessingInstruction")
                << c.page << ": " << id;
    }
}

TEST_F(HtmlValidatorTest, Html5FaultsBecomeRulesAtTheirPositions)
{
    MakeRule("W3cHtml188", WantPage, kRulePriorityNone).kind = RuleKindParser;
    CheckedMarkup result = Check("<!DOCTYPE html>\n<title>t</title>\n<p id=a id=b>x</div>\n<div/><p>&foo;</p>\n");
    EXPECT_EQ(result.issues, (std::map<std::string, std::string>{
                                 {"W3cHtml188", "(1,15)"},
                                 {"W3cHtml5-DuplicateAttribute", "(3,9)"},
                                 {"W3cHtml5-UnexpectedEndTag", "(3,15)"},
                                 {"W3cHtml5-SelfClosingNonVoid", "(4,1)"},
                                 {"W3cHtml5-UnknownCharRef", "(4,10)"},
                                 {"W3cHtml5-EofWithOpenElements", "(5,1)"},
                             }));
    // Made after W3cHtmlError where the rule base does not name them.
    const CRule* made = GetRuleSet().FindRule("W3cHtml5-DuplicateAttribute");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->help, "");
    EXPECT_EQ(made->description, "HTML parse error: duplicate attribute.");
    // The markup faults make the page's status 1002; the note alone (information only) does not.
    EXPECT_EQ(LastPage()->GetStatus(), HttpMarkupErrors);
    CheckedMarkup clean = Check("<!DOCTYPE html>\n<title>t</title>\n<p>x</p>\n");
    EXPECT_EQ(clean.Ids(), "W3cHtml188");
    EXPECT_EQ(LastPage()->GetStatus(), HttpOk);
}

TEST_F(HtmlValidatorTest, PagesWithoutADtdKeepTheirPositions)
{
    struct Case {
        std::string page;
        std::map<std::string, std::string> issues;
        std::string title; // the title element's line and column
    };
    const Case cases[] = {
        {"<!DOCTYPE html><title>t</title><p>x</p>\n", {{"W3cHtml188", "(1,15)"}}, "1 16"},
        {"  <!DOCTYPE   html  ><title>t</title><p>x\n", {{"W3cHtml188", "(1,21)"}}, "1 22"},
        {"<!DOCTYPE\r\nhtml\r\n>\r\n<title>t</title><p>x\r\n", {{"W3cHtml188", "(3,1)"}}, "4 1"},
        {"<!-- c --><!DOCTYPE html\n    ><title>t</title><p>x\n", {{"W3cHtml188", "(2,5)"}}, "2 6"},
        {"<!DOCTYPE h\xC3\xA9><title>t</title><p>x\n", {{"W3cHtml188", "(1,13)"}, {"W3cHtml5-BadDoctype", "(1,1)"}},
         "1 14"},
        {"\t<title>t</title>\n", {{"W3cHtml5-MissingDoctype", "(1,2)"}}, "1 2"},
    };
    for (const Case& c : cases) {
        CheckedMarkup result = Check(c.page);
        EXPECT_EQ(result.issues, c.issues) << c.page;
        std::vector<XmlNode> title = Select(*result.root, "//title");
        ASSERT_EQ(title.size(), 1u) << c.page;
        EXPECT_EQ(Attr(title[0], "wsx-line") + " " + Attr(title[0], "wsx-col"), c.title) << c.page;
    }
}

// A parse that never started (here no program at all) is tried once more, then the page says so
// with the cause; it is no markup fault and no parse that gave up.
TEST_F(HtmlValidatorTest, AParseThatDidNotRunSaysSo)
{
    MakeRule("StdMarkupNotParsed", WantPage, 3).kind = RuleKindParser;
    SetMarkupParserSetup(MarkupParserSetup{"/nonexistent/quorvale-sgml"});
    for (const std::string& page : {std::string(kTransitional) + "<title>t</title>\n", std::string("<!DOCTYPE html><title>t</title>\n")}) {
        LogCapture log(LOG_ERRORS);
        CheckedMarkup result = Check(page);
        EXPECT_EQ(result.Ids(), "StdMarkupNotParsed") << page;
        EXPECT_EQ(result.issues["StdMarkupNotParsed"], "(1,1)");
        EXPECT_EQ(result.parseState, ParseNotParsed);
        EXPECT_EQ(LastPage()->GetStatus(), HttpOk);
        const CIssue& issue = result.root->GetPendingIssues().at("StdMarkupNotParsed");
        ASSERT_EQ(issue.details.size(), 1u);
        EXPECT_NE(issue.details[0].find("cannot start the parser program /nonexistent/quorvale-sgml: No such file"),
                  std::string::npos)
            << issue.details[0];
        std::string logged = log.Read();
        EXPECT_NE(logged.find("did not run (attempt 1)"), std::string::npos) << logged;
        EXPECT_NE(logged.find("did not run (attempt 2)"), std::string::npos) << logged;
        EXPECT_NE(logged.find("(errno 2)"), std::string::npos) << logged;
    }
}

TEST_F(HtmlValidatorTest, PagesAreDecodedBeforeTheParse)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::string charset;
        const char* contentType;
        std::string text;   // of the first p element
        std::string column; // of the b element, when there is one
    };
    const std::string head = std::string(kTransitional) + "<title>t</title>\n";
    // The same page in UTF-16LE, its byte-order mark first: ASCII, then U+20AC.
    auto utf16 = [](std::string_view ascii) {
        std::string out;
        for (char c : ascii)
            out += std::string(1, c) + '\0';
        return out;
    };
    std::string utf16Page = "\xFF\xFE" + utf16(head + "<p>") + "\xAC\x20" + utf16("<b>x</b>\n");
    const Case cases[] = {
        {"windows-1252 header", head + "<p>\x80\xE9<b>x</b>\n", "windows-1252", "text/html", "\xE2\x82\xAC\xC3\xA9x", "6"},
        {"iso-8859-1 reads as windows-1252", head + "<p>\x80<b>x</b>\n", "iso-8859-1", "text/html", "\xE2\x82\xAC" "x", "5"},
        {"UTF-8 without a label", head + "<p>\xE2\x82\xAC\xC3\xA9<b>x</b>\n", "", "text/html", "\xE2\x82\xAC\xC3\xA9x", "6"},
        {"UTF-16LE with its mark", utf16Page, "", "text/html", "\xE2\x82\xAC" "x", "5"},
        {"Shift_JIS", head + "<p>\x93\xFA\x96\x7B<b>x</b>\n", "shift_jis", "text/html", "\xE6\x97\xA5\xE6\x9C\xAC" "x", "6"},
        {"XML declaring ISO-8859-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
         "<title>t</title></head><body><p>\xE9</p></body></html>\n",
         "", "application/xhtml+xml", "\xC3\xA9", ""},
        {"bytes the charset cannot decode", head + "<p>\x81<b>x</b>\n", "shift_jis", "text/html", "\xEF\xBF\xBDx", "5"},
    };
    for (const Case& c : cases) {
        CheckedMarkup result = Check(c.bytes, c.contentType, HttpOk, c.charset);
        const CValidator& root = *result.root;
        std::vector<XmlNode> p = Select(root, "//p");
        ASSERT_FALSE(p.empty()) << c.what << result.dump;
        EXPECT_EQ(TextContent(p[0]), c.text) << c.what;
        if (!c.column.empty()) {
            EXPECT_EQ(Attr(Select(root, "//b")[0], "wsx-col"), c.column) << c.what;
        }
        EXPECT_TRUE(result.issues.empty()) << c.what << ": " << result.Ids();
    }
}

} // namespace

} // namespace checking_test
