// The style-sheet checker: what a sheet becomes in the page model (a compact sketch of it per
// case, golden models of realistic sheets), the syntax errors it records and when it records
// none, sheets held in memory by an enclosing checker, and the contrast measures.
#include <gtest/gtest.h>

#include <filesystem>

#include "../../fuzz/CssModelFuzz.h"
#include "HtmlTestSupport.h"
#include "LoopbackCheckTest.h"
#include "RuleTestSupport.h"
#include "ValidatorTestSupport.h"
#include "checking/CssValidator.h"
#include "foundation/DebugLog.h"
#include "support/FileBytes.h"

using namespace checking_test;

namespace {

// Attributes every element of the model carries; left out of the sketches.
bool IsBookkeeping(std::string_view name)
{
    // Sketch leaves these attributes out of the attribute list; it adds the line and column back
    // through the @line:col form only when asked for positions, so one helper serves both forms of
    // sketch.
    return name == "wsx-line" || name == "wsx-col" || name == "wsx-text-type" || name.starts_with("wsx-longest-");
}

// A compact text of an element and its content: name[@line:col][attributes]"text"(children),
// children separated by blanks.
std::string Sketch(XmlNode element, bool positions)
{
    // Positions follow the name and come before any attributes; an element that lacks either one
    // shows "?" in its place, e.g. p@?:3.
    std::string out = Name(element);
    if (positions)
        out += '@' + GetAttr(element, "wsx-line").value_or("?") + ':' + GetAttr(element, "wsx-col").value_or("?");
    // Attributes are joined in the order the model lists them, as name=value separated by blanks,
    // so the expected strings in the tests depend on that order.
    std::string attributes;
    for (const auto& [name, value] : Attributes(element))
        if (!IsBookkeeping(name))
            attributes += (attributes.empty() ? "" : " ") + name + '=' + value;
    if (!attributes.empty())
        out += '[' + attributes + ']';
    // Text children go into out at once while element children are gathered apart, so quoted text
    // always comes before the parenthesised children, e.g. wsx-color[rgb=rgb(255,0,0)]"red".
    std::string children;
    for (XmlNode child = FirstChild(element); child; child = NextSibling(child)) {
        if (Type(child) == XmlNodeType::Text)
            out += '"' + Value(child) + '"';
        else if (Type(child) == XmlNodeType::Element)
            children += (children.empty() ? "" : " ") + Sketch(child, positions);
    }
    // An element with no element children gets no parentheses, so a leaf reads
    // name[attributes]"text".
    return children.empty() ? out : out + '(' + children + ')';
}

// The elements the style-sheet checker wrote under "doc": all but the page's properties.
std::vector<XmlNode> SheetElements(XmlNode doc)
{
    // Only element nodes count; text and other node types give an empty name and are skipped,
    // along with the three page-property elements.
    std::vector<XmlNode> elements;
    for (XmlNode node = FirstChild(doc); node; node = NextSibling(node)) {
        std::string name = Type(node) == XmlNodeType::Element ? Name(node) : std::string();
        if (!name.empty() && name != "wsx-http-headers" && name != "wsx-linksin" && name != "wsx-linksout")
            elements.push_back(node);
    }
    return elements;
}

// A stand-in for a parse context: the position and input the checker reads in its error
// callback.
class ScriptedContext : public css::ParseContext {
public:
    // Two hundred blanks, so the offsets the scripted errors use (30 to 60 in these tests) fall
    // inside the input.
    std::string text = std::string(200, ' ');
    // Each test sets this before it fires a handler callback, because the checker takes the place
    // of an error from the context and not from the call.
    css::Location at;

    css::Location CurrentLocation() const override { return at; }
    std::string_view InputFrom(int64_t offset) const override
    {
        // Negative offsets and offsets at or past the end give an empty view; e.g. offset 200
        // gives an empty view and offset 199 gives one blank.
        return offset >= 0 && static_cast<uint64_t>(offset) < text.size() ? std::string_view(text).substr(offset)
                                                                          : std::string_view();
    }
    // Built on InputFrom, so this is 0 outside the text and 200 minus the offset inside it.
    int64_t BytesLeft(int64_t offset) const override { return static_cast<int64_t>(InputFrom(offset).size()); }
};

// An enclosing checker of "html" pages whose file is one style element's text, at line 10 of the
// page: it hands the text to the buffer check as the markup checker does.
struct HeldStyle {
    // Static, so the test can read it after the checker object has gone; the test sets it to false
    // before the page is parsed.
    static inline bool bufferUnchanged = false;
};

// The test puts this class in place for "html" through ScopedChecker, so a page of type text/html
// is parsed by it.
class StyleHolder : public CValidator {
public:
    explicit StyleHolder(CValidator& creator) : CValidator(creator) {}
    std::string GetKind() const override { return "html"; }
    void ParseMimeType(const std::string& path, std::string_view) override
    {
        // The file is read as bytes, and the copy kept next lets the test tell whether CheckBuffer
        // changed the buffer it was handed.
        std::string text = ReadFileBytes(path);
        const std::string before = text;
        OpenElement("style", 10, 1, CTextAnalysis::kNotProse);
        CheckBuffer(text.data(), text.size(), "text/css");
        CloseElement();
        // True only when the bytes after the check and the close equal those read from the file.
        HeldStyle::bufferUnchanged = text == before;
    }
};

class CssCheckerTest : public ValidatorTest {
protected:
    void SetUp() override
    {
        ValidatorTest::SetUp();
        // A fatal failure in SetUp skips the test body, so the bodies can use m_page without
        // checking it.
        m_page = CheckedStart("http://h.test/style.css");
        ASSERT_NE(m_page, nullptr);
        m_page->GetHeaders().SetContentType("text/css");
        // With the rule entered here, W3cCssError issues are recorded by default; the test of
        // rules that do not run clears the rule set and enters the rule again before it changes
        // it.
        ErrorRule();
    }

    // Static, so the lambdas in the rule cases, which capture nothing, can still reach the rule.
    static CRule& ErrorRule() { return css_model_fuzz::EnterErrorRule(); }

    // The page's model after parsing the sheet as its file.
    XmlNode Model(std::string_view sheet, std::string_view type = "text/css")
    {
        // The type is set before the file is written and parsed, so the same page can be read as a
        // sheet or, with "text/html", by whatever checker handles html.
        m_page->GetHeaders().SetContentType(std::string(type));
        WriteDownload(*m_page, sheet);
        // Each call builds a new root, so the model and pending issues of an earlier parse do not
        // carry over; m_root keeps it alive for later Select calls and issue lookups.
        m_root = std::make_unique<CValidator>();
        m_root->ParsePage(*m_page);
        // The node belongs to m_root's model, so it is valid only until the next Model or OpenRoot
        // call replaces m_root.
        return m_root->GetModel().DocumentElement();
    }
    // The sketch of what the checker wrote under "doc".
    std::string SketchOf(std::string_view sheet, bool positions = false)
    {
        std::string out;
        for (XmlNode element : SheetElements(Model(sheet)))
            out += (out.empty() ? "" : " ") + Sketch(element, positions);
        return out;
    }
    // The positions of the page's W3cCssError issue after a parse of the sheet; "" for none.
    std::string ErrorsOf(std::string_view sheet)
    {
        Model(sheet);
        // The checker fills the root's pending issues during the parse; no entry means no error
        // was recorded, e.g. for "p{color:red}".
        auto found = m_root->GetPendingIssues().find("W3cCssError");
        if (found == m_root->GetPendingIssues().end())
            return "";
        std::string out;
        // Positions are written as line:column in the order they were recorded, joined by blanks,
        // e.g. "1:9 1:25".
        for (const IssuePosition& position : found->second.positions)
            out += (out.empty() ? "" : " ") + std::to_string(position.line) + ':' + std::to_string(position.column);
        return out;
    }

    // A fresh root model with "doc" open, for driving the checker directly.
    void OpenRoot()
    {
        // "doc" is opened at 1:1 and left open, so a checker built on m_root writes its elements
        // under it, as the parse of a page does.
        m_root = std::make_unique<CValidator>();
        m_root->NewModel();
        m_root->OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    }

    // The type and position of the page's link to url: "type line:column"; "" when none.
    std::string LinkTo(std::string_view url) const
    {
        // The first link with a matching absolute URL wins; the type is printed as a number, e.g.
        // "3 4:12" for the font file's url().
        for (const auto& link : m_page->GetOutgoingLinks())
            if (link->GetAbsoluteUrl() == url)
                return std::to_string(link->GetType()) + ' ' + std::to_string(link->GetLine()) + ':' +
                       std::to_string(link->GetColumn());
        return "";
    }

    CPage* m_page = nullptr;
    std::unique_ptr<CValidator> m_root;
};

} // namespace

TEST_F(CssCheckerTest, EachSheetGivesItsModel)
{
    // The contrast values a rule carries when it has no foreground or no background colour: 1000,
    // 1000 and 100, which match the contrast test's cases with a missing colour.
    const std::string none = "wsx-rule[wsx-brightness-diff=1000 wsx-color-diff=1000 wsx-luminosity-ratio=100]";
    struct Case {
        std::string sheet;
        std::string sketch;
    };
    // Each property becomes one element per term, with its text in quotes; colours add an rgb
    // attribute, sized font keywords such as large give value and units, and relative ones such as
    // larger give neither.
    const Case cases[] = {
        {"p{}", none + "(wsx-selector[element=p])"},
        {"p{color:#000;background:#fff}",
         "wsx-rule[wsx-brightness-diff=255 wsx-color-diff=765 wsx-luminosity-ratio=21](wsx-selector[element=p] "
         "wsx-color[rgb=rgb(0,0,0)]\"#000\" wsx-background[rgb=rgb(255,255,255)]\"#fff\")"},
        {"p{color:#777;background-color:White}",
         "wsx-rule[wsx-brightness-diff=136 wsx-color-diff=408 wsx-luminosity-ratio=4.478089](wsx-selector[element=p] "
         "wsx-color[rgb=rgb(119,119,119)]\"#777\" wsx-background-color[rgb=rgb(255,255,255)]\"white\")"},
        // Three sibling elements for three terms; the address as written and the colour on the last.
        {"p{color:red;background:#fff url(A.png) no-repeat}",
         "wsx-rule[wsx-brightness-diff=179 wsx-color-diff=510 wsx-luminosity-ratio=3.998477](wsx-selector[element=p] "
         "wsx-color[rgb=rgb(255,0,0)]\"red\" wsx-background\"#fff\" wsx-background(wsx-url\"A.png\") "
         "wsx-background[rgb=rgb(255,255,255)]\"no-repeat\")"},
        {"p{background:url(x.png)}", none + "(wsx-selector[element=p] wsx-background(wsx-url\"x.png\"))"},
        {"p{font-size:large}", none + "(wsx-selector[element=p] wsx-font-size[value=14 units=pt]\"large\")"},
        {"p{font-size:12px}", none + "(wsx-selector[element=p] wsx-font-size[value=12 units=px]\"12px\")"},
        {"p{font-size:1.5em}", none + "(wsx-selector[element=p] wsx-font-size[value=1 units=.5em]\"1.5em\")"},
        {"p{font-size:larger}", none + "(wsx-selector[element=p] wsx-font-size\"larger\")"},
        {"p{font-family:\"Times New Roman\",Serif;color:#000;background:#fff}",
         "wsx-rule[wsx-brightness-diff=255 wsx-color-diff=765 wsx-luminosity-ratio=21](wsx-selector[element=p] "
         "wsx-font-family\"times new roman\" wsx-font-family\"serif\" wsx-color[rgb=rgb(0,0,0)]\"#000\" "
         "wsx-background[rgb=rgb(255,255,255)]\"#fff\")"},
        // The mend of one element per term: siblings, and the next rule set beside the first.
        {"p{margin:0 auto;color:red} q{}",
         none + "(wsx-selector[element=p] wsx-margin\"0\" wsx-margin\"auto\" wsx-color[rgb=rgb(255,0,0)]\"red\") " +
             none + "(wsx-selector[element=q])"},
        {"UL Li > A.Nav:Hover, #Main{}",
         none + "(wsx-selector[element=ul](wsx-selector[element=li] wsx-selector[element=a]) wsx-selector[id=main])"},
        {"a.x.y:hover:focus[HREF]{}", none + "(wsx-selector[element=a class=y pseudo=focus attribute=href])"},
        {"*{}", none + "(wsx-selector[element=*])"},
        {"@media screen, PRINT{p{}}", "wsx-media[screen=screen print=print](" + none + "(wsx-selector[element=p]))"},
        {"@media wsx-line, xmlns, screen and (color){}", "wsx-media"},
        {"@import url(X.css) print, uri;", "at-import[uri=X.css print=print]"},
        {"@page :first{margin:1in}", "wsx-margin\"1in\""},
        // Names from the sheet are outside names.
        {"p{a\\!b:1}", none + "(wsx-selector[element=p] wsx-element[wsx-name=a!b]\"1\")"},
        {"p{--x:1}", none + "(wsx-selector[element=p] wsx---x\"1\")"},
        // Printed forms: numbers, rgb(), hashes that are no colour, strings, functions.
        {"p{margin:+.50EM -0.0 012px 1e3}",
         none + "(wsx-selector[element=p] wsx-margin\"0.5em\" wsx-margin\"0\" wsx-margin\"12px\" wsx-margin\"1e3\")"},
        {"p{color:RGB(100%,0%,0%)}",
         none + "(wsx-selector[element=p] wsx-color[rgb=rgb(255,0,0)]\"rgb(255,0,0)\")"},
        {"p{color:#abcd;width:calc(100% - 2px);content:\"ABC\"}",
         none + "(wsx-selector[element=p] wsx-color\"#abcd\" wsx-width wsx-content\"abc\")"},
        // Bytes XML cannot hold are dropped from the model's texts.
        {std::string("p{content:\"a\0b\x01" "c\x1F\"}", 17), none + "(wsx-selector[element=p] wsx-content\"abc\")"},
    };
    for (const Case& c : cases) {
        // The sheet is traced so a failing case names its sheet; EXPECT does not end the loop, so
        // every case runs.
        SCOPED_TRACE(c.sheet);
        EXPECT_EQ(SketchOf(c.sheet), c.sketch);
    }
}

TEST_F(CssCheckerTest, ElementsStandWhereTheirTextBegins)
{
    // Each property element stands at its value's first character: margin's 0 at 1:10, and red at
    // 2:9 after the CR LF and two blanks; the selector r stands at 4:2 after its leading blank.
    EXPECT_EQ(SketchOf("p{margin:0 auto;\r\n  color:red}\nq ,\n r s{}", true),
              "wsx-rule@1:1[wsx-brightness-diff=1000 wsx-color-diff=1000 wsx-luminosity-ratio=100]("
              "wsx-selector@1:1[element=p] wsx-margin@1:10\"0\" wsx-margin@1:12\"auto\" "
              "wsx-color@2:9[rgb=rgb(255,0,0)]\"red\") "
              "wsx-rule@3:1[wsx-brightness-diff=1000 wsx-color-diff=1000 wsx-luminosity-ratio=100]("
              "wsx-selector@3:1[element=q] wsx-selector@4:2[element=r](wsx-selector@4:4[element=s]))");
    // The @import inside @media after other content leaves nothing in the model, so the media
    // element is empty; @font-face gives src and its url child at column 16, where url( begins.
    EXPECT_EQ(SketchOf("@media print {\n@import \"late.css\";\n}\n@font-face{src:url(f.woff)}", true),
              "wsx-media@1:1[print=print] wsx-src@4:16(wsx-url@4:16\"f.woff\")");
    // The url() is a link of the page at its property's name.
    EXPECT_EQ(LinkTo("http://h.test/f.woff"), "3 4:12");
}

TEST_F(CssCheckerTest, RealisticSheetsGiveTheGoldenModels)
{
    const std::string folder = QV_TEST_DATA_DIR "/checking/css/";
    for (const char* name : {"site", "print"}) {
        SCOPED_TRACE(name);
        std::string dump;
        // Only the sheet's elements are dumped, so the page-property elements stay out of the
        // golden text.
        for (XmlNode element : SheetElements(Model(ReadFileBytes(folder + name + ".css"))))
            dump += DumpModel(element);
        EXPECT_EQ(dump, ReadGolden(folder + name + ".golden", dump));
    }
}

TEST_F(CssCheckerTest, SyntaxErrorsBecomeOneIssueWithItsPositions)
{
    struct Case {
        const char* sheet;
        const char* positions;
    };
    // The excuse only looks forward: an error followed later by !important, rect(), quotes or the
    // nested comment gives no issue, while the same error after rect() is still reported, at 2:9;
    // an unclosed block is reported at 1:15, one column past the end.
    const Case cases[] = {
        {"p{color:red}", ""},
        {"p{color red; background blue}", "1:9 1:25"},
        {"a..b{}\n} p{} q{}", "1:3 2:1"},
        {"p { color: red", "1:15"},
        {"p{content:\"abc\ncolor:red}", "1:11"},
        // Errors before constructs that older parsers refused are excused.
        {"p{color red}\nq{color:blue !IMPORTANT}", ""},
        {"p{color red}\nq{clip:RECT(1px,2px,3px,4px)}", ""},
        {"q{clip:rect(1px,2px,3px,4px)}\np{color red}", "2:9"},
        {"p{color red}\nq{quotes:none}", ""},
        {"p{color red} /*/*/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        EXPECT_EQ(ErrorsOf(c.sheet), c.positions);
        // A recorded error also sets the page status to HttpMarkupErrors; the page is shared by
        // all cases, so its status is put back to HttpOk after each one.
        EXPECT_EQ(m_page->GetStatus(), std::string_view(c.positions).empty() ? HttpOk : HttpMarkupErrors);
        m_page->SetStatus(HttpOk);
    }
    // A truncated sheet is closed and still serialises.
    XmlNode doc = Model("@media print { p { color: red");
    // The unclosed media block and rule are closed, so the colour still lands at
    // /doc/wsx-media/wsx-rule/wsx-color.
    EXPECT_EQ(Select(*m_root, "/doc/wsx-media/wsx-rule/wsx-color").size(), 1u);
    CXmlDoc again;
    // Reading the serialised model back as outside XML shows it is well-formed after the forced
    // closes.
    EXPECT_NO_THROW(again.LoadXML(Serialize(doc), XmlSourceKind::Outside));
}

TEST_F(CssCheckerTest, ErrorsOfARuleThatDoesNotRunAreNotRecorded)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"rule missing", [] { GetRuleSet().Clear(); }},
        {"ignored for the check", [] { ErrorRule().SetIgnoreState(kRuleIgnoredForCheck); }},
        {"class off", [] { GetRuleSet().GetRuleClass("STD").state = kRuleStateOff; }},
        {"category below its priority", [] { GetRuleSet().GetRuleClass("STD").GetCategory("STD-Css").priorityLimit = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing and entering the rule again gives each case a fresh rule, so a change from an
        // earlier case, such as the ignore state, does not carry over; the first case then clears
        // the set again so the rule is absent.
        GetRuleSet().Clear();
        ErrorRule();
        c.arrange();
        EXPECT_EQ(ErrorsOf("p{color red}"), "");
        // With no issue recorded the status stays HttpOk too.
        EXPECT_EQ(m_page->GetStatus(), HttpOk);
    }
}

TEST_F(CssCheckerTest, ScriptedErrorsFollowTheBlockAndTheLastErrorLine)
{
    OpenRoot();
    // Built on the root with doc open, so Run drives the handler callbacks directly without any
    // file.
    CCssValidator checker(*m_root);
    ScriptedContext context;
    // Moves the scripted context before each Error call, since the checker reads the place from
    // the context.
    auto errorAt = [&](css::Handler& handler, int32_t line, int32_t column, int64_t offset) {
        context.at = css::Location{line, column, offset};
        handler.Error();
    };
    checker.Run(context, [&](css::Handler& handler) {
        errorAt(handler, 5, 2, 50);
        errorAt(handler, 3, 1, 30); // before the last error line
        errorAt(handler, 5, 7, 55);
    });
    const auto& issues = m_root->GetPendingIssues();
    ASSERT_EQ(issues.count("W3cCssError"), 1u);
    std::string positions;
    for (const IssuePosition& position : issues.at("W3cCssError").positions)
        positions += std::to_string(position.line) + ':' + std::to_string(position.column) + ' ';
    EXPECT_EQ(positions, "5:2 5:7 ");
}

TEST_F(CssCheckerTest, AnErrorBeforeTheBlockLineIsNotRecorded)
{
    OpenRoot();
    CCssValidator checker(*m_root);
    ScriptedContext context;
    css::SelectorList selectors(1);
    selectors[0].chain.resize(1);
    selectors[0].loc = selectors[0].chain[0].loc = css::Location{6, 1, 60};
    checker.Run(context, [&](css::Handler& handler) {
        handler.StartSelector(selectors);
        context.at = css::Location{5, 3, 52};
        handler.Error();
        handler.EndSelector(selectors);
        // Outside the block the line counts again.
        handler.Error();
    });
    ASSERT_EQ(m_root->GetPendingIssues().count("W3cCssError"), 1u);
    // The single position 5:3 comes from the second Error, outside the block, which reads the same
    // context location.
    EXPECT_EQ(m_root->GetPendingIssues().at("W3cCssError").positions, (std::vector<IssuePosition>{{5, 3}}));
}

TEST_F(CssCheckerTest, TwoPropertiesAtOneOffsetEndTheCheckSilently)
{
    // Errors are logged so the loop message can be read back afterwards.
    EnableLogging(LOG_ERRORS);
    OpenRoot();
    CCssValidator checker(*m_root);
    ScriptedContext context;
    std::vector<css::Term> terms(1);
    terms[0].text = "red";
    // Both Property calls pass the same name, terms and location with offset 17, which the checker
    // takes as a loop.
    const css::Location at{2, 3, 17};
    // ThrowsError checks that Run ends with a CSilentError instead of returning.
    EXPECT_TRUE(ThrowsError<CSilentError>([&] {
        checker.Run(context, [&](css::Handler& handler) {
            handler.Property("color", at, terms, false);
            handler.Property("color", at, terms, false);
        });
    }));
    EXPECT_NE(ReadLog().find("CCssValidator::property_cb loop detected at offset 17\n"), std::string::npos);
    // The first property was mirrored; nothing is left open after the framework's clean-up.
    EXPECT_EQ(m_root->GetModel().SelectNodes("/doc/wsx-color").size(), 1u);
}

TEST_F(CssCheckerTest, AnUnreadableFileLeavesTheModelAsItWas)
{
    OpenRoot();
    const std::string before = DumpModel(m_root->GetModel().DocumentElement());
    CCssValidator checker(*m_root);
    // A path under a folder that does not exist cannot be read; the checker must then write
    // nothing, raise no issue and leave doc as the only open element, depth 1.
    checker.ParseMimeType((std::filesystem::temp_directory_path() / "no-such-folder" / "x.css").string(), "text/css");
    EXPECT_EQ(DumpModel(m_root->GetModel().DocumentElement()), before);
    EXPECT_TRUE(m_root->GetPendingIssues().empty());
    EXPECT_EQ(m_root->GetDepth(), 1);
}

TEST_F(CssCheckerTest, AStyleElementIsCheckedInPlaceAtPageLines)
{
    // StyleHolder handles "html" only for this test, so the page below is parsed through it.
    ScopedChecker holder("html", [](CValidator& creator) { return std::make_unique<StyleHolder>(creator); });
    // Reset because the flag is static and outlives earlier tests.
    HeldStyle::bufferUnchanged = false;
    // The comment markers read as blanks: the rule keeps its column.
    Model("<!-- p{color:red}\np{background:url(a.png)}\n  q{x} --> ", "text/html");
    EXPECT_TRUE(HeldStyle::bufferUnchanged);
    std::vector<XmlNode> rules = Select(*m_root, "/doc/style/wsx-rule");
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(Attr(rules[0], "wsx-line") + ":" + Attr(rules[0], "wsx-col"), "10:6");
    EXPECT_EQ(Attr(rules[1], "wsx-line") + ":" + Attr(rules[1], "wsx-col"), "11:1");
    EXPECT_EQ(Attr(rules[2], "wsx-line") + ":" + Attr(rules[2], "wsx-col"), "12:3");
    ASSERT_EQ(m_root->GetPendingIssues().count("W3cCssError"), 1u);
    // Only q{x} on the third line is faulty; the error stands at 12:6, the closing brace after x.
    EXPECT_EQ(m_root->GetPendingIssues().at("W3cCssError").positions, (std::vector<IssuePosition>{{12, 6}}));
    // The url() link stands at its property's name, background, at 11:3, with type 3 as for the
    // font file.
    EXPECT_EQ(LinkTo("http://h.test/a.png"), "3 11:3");
}

// The rule's entry as the rule base is to ship it (tests/data/checking/css/css.rules.xml), read
// by the rule base's own reader: a parser rule that records a sheet's errors.
class CssRuleFileTest : public rule_test::RuleBaseTest {};

TEST_F(CssRuleFileTest, TheRuleEntryRecordsTheErrorsOfASheet)
{
    // The base rule file is packed first, then the shipped css entry is written beside it, so Init
    // reads the two together.
    PackFixtures({"base.rules.xml"});
    WriteRulesFile("css.rules.xml", ReadFileBytes(QV_TEST_DATA_DIR "/checking/css/css.rules.xml"));
    Rules().Init();
    // No reports from the reader means the entry was read without complaint.
    EXPECT_TRUE(m_reports.empty());
    CRule& rule = Rule("W3cCssError");
    EXPECT_EQ(rule.kind, RuleKindParser);
    EXPECT_EQ(rule.className, "STD");
    // The entry must give a parser rule of class STD at priority 4 with certainty 60 and some help
    // text.
    EXPECT_EQ(rule.GetPriority(), 4);
    EXPECT_EQ(rule.certainty, 60);
    EXPECT_FALSE(rule.help.empty());

    // A bare root with doc open, as OpenRoot builds it, since this fixture has no page;
    // CheckBuffer then reads the sheet straight from memory.
    CValidator root;
    root.NewModel();
    root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    const std::string sheet = "p { color: red }\nq { color blue }";
    CCssValidator checker(root);
    checker.CheckBuffer(sheet.data(), sheet.size(), "text/css");
    ASSERT_EQ(root.GetPendingIssues().count("W3cCssError"), 1u);
    // The error stands at 2:11, the b of blue that follows the missing colon.
    EXPECT_EQ(root.GetPendingIssues().at("W3cCssError").positions, (std::vector<IssuePosition>{{2, 11}}));
}

TEST(CssContrastTest, MeasuresOfColourPairs)
{
    using Rgb = std::optional<css::Rgb>;
    struct Case {
        Rgb foreground;
        Rgb background;
        int32_t brightness;
        int32_t colour;
        const char* ratio;
    };
    const Rgb black = css::Rgb{0, 0, 0};
    const Rgb white = css::Rgb{255, 255, 255};
    // The colour difference is the sum of the channel gaps: red on white is 0 + 255 + 255 = 510,
    // grey 119 on white is 3 × 136 = 408; either missing colour gives the 1000, 1000, 100 values.
    const Case cases[] = {
        {black, white, 255, 765, "21"},
        {white, black, 255, 765, "21"},
        {white, white, 0, 0, "1"},
        {css::Rgb{255, 0, 0}, white, 179, 510, "3.998477"},
        {css::Rgb{0x77, 0x77, 0x77}, white, 136, 408, "4.478089"},
        {std::nullopt, white, 1000, 1000, "100"},
        {black, std::nullopt, 1000, 1000, "100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCssValidator::BrightnessDifference(c.foreground, c.background), c.brightness);
        EXPECT_EQ(CCssValidator::ColorDifference(c.foreground, c.background), c.colour);
        // Ratios are compared as formatted text, so the check covers both the six-decimal form and
        // whole values such as 21 and 1.
        EXPECT_EQ(CCssValidator::FormatRatio(CCssValidator::LuminosityRatio(c.foreground, c.background)), c.ratio);
    }
    // Black's luminance is exactly 0 and white's within 1e-6 of 1; with these, 21 is (1 + 0.05) /
    // (0 + 0.05).
    EXPECT_EQ(CCssValidator::RelativeLuminance(css::Rgb{0, 0, 0}), 0.0f);
    EXPECT_NEAR(CCssValidator::RelativeLuminance(css::Rgb{255, 255, 255}), 1.0f, 1e-6f);
}

// The whole path through the markup checker: a style element at line 10 of a page. Runs once a
// markup checker is registered for "html" (the test checkers of this suite do not count).
TEST_F(CssCheckerTest, AStyleElementOfAMarkupPageGivesIssuesLinksAndModelAtPageLines)
{
    // The real checkers are registered, then the test probes what "text/html" gets; a null result
    // or a CMirrorChecker means no markup checker, and the test is skipped.
    RegisterCheckers();
    {
        CValidator probe;
        std::unique_ptr<CValidator> html = CValidator::CreateValidator("text/html", probe);
        if (html == nullptr || dynamic_cast<CMirrorChecker*>(html.get()) != nullptr)
            GTEST_SKIP() << "no markup checker is registered for \"html\" yet";
    }
    UseBuiltMarkupParser();
    const std::string page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"\n"
                             "  \"http://www.w3.org/TR/html4/strict.dtd\">\n"
                             "<html>\n"
                             "<head>\n"
                             "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
                             "<title>A styled page</title>\n"
                             "<!-- the style\n"
                             "     of this page\n"
                             "-->\n"
                             "<style type=\"text/css\">\n"
                             "p { color: red }\n"
                             "q { color blue; background: url(bg.png) }\n"
                             "</style>\n"
                             "</head>\n"
                             "<body><p>Text</p></body>\n"
                             "</html>\n";
    Model(page, "text/html");
    std::vector<XmlNode> rules = Select(*m_root, "//wsx-rule");
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(Attr(rules[0], "wsx-line") + ":" + Attr(rules[0], "wsx-col"), "11:1");
    EXPECT_EQ(Attr(rules[1], "wsx-line") + ":" + Attr(rules[1], "wsx-col"), "12:1");
    EXPECT_EQ(Select(*m_root, "//wsx-rule/wsx-color[@rgb='rgb(255,0,0)']").size(), 1u);
    ASSERT_EQ(m_root->GetPendingIssues().count("W3cCssError"), 1u);
    // The error is at 12:11, the b of blue after the missing colon, counted in page lines.
    EXPECT_EQ(m_root->GetPendingIssues().at("W3cCssError").positions, (std::vector<IssuePosition>{{12, 11}}));
    EXPECT_EQ(LinkTo("http://h.test/bg.png"), "3 12:17");
}

// The path qcrawl takes: a crawl of a loopback site checks the linked sheet as a page of its own,
// with its syntax errors at the sheet's lines, and fetches the pictures its url() terms name.
class CssCrawlTest : public LoopbackCheckTest {};

TEST_F(CssCrawlTest, ACrawlChecksTheSheetAndFollowsItsAddresses)
{
    // The real checkers are registered and the error rule is entered, so the sheet's syntax error
    // becomes an issue that can be found by its rule pointer.
    RegisterCheckers();
    const CRule* rule = &css_model_fuzz::EnterErrorRule();
    const std::string site = QV_TEST_DATA_DIR "/checking/css/site/";
    Serve(kLoopbackHost, "/", "text/html", ReadFileBytes(site + "index.html"));
    Serve(kLoopbackHost, "/style.css", "text/css", ReadFileBytes(site + "style.css"));
    // Each picture is served from the site folder under its path without the leading slash.
    for (const char* picture : {"/images/paper.png", "/images/title.png"})
        Serve(kLoopbackHost, picture, "image/png", ReadFileBytes(site + std::string(picture).substr(1)));
    // The run state is set to kRunChecking before the crawl starts, as the seam test does.
    m_runState.Set(kRunChecking);
    CCrawler(Url("/")).Crawl(CrawlCheckSite);

    CPage* sheet = PageAt(Url("/style.css"));
    ASSERT_NE(sheet, nullptr);
    std::vector<IssuePosition> positions;
    // If several issues carried the rule, the last one's positions would win; the test expects a
    // single position, 7:12.
    for (const CIssue& issue : sheet->GetIssues())
        if (issue.rule == rule)
            positions = issue.positions;
    EXPECT_EQ(positions, (std::vector<IssuePosition>{{7, 12}}));
    // The pictures are named only in the sheet's url() terms, so HttpOk pages for them show the
    // crawl followed the sheet's links.
    for (const char* picture : {"/images/paper.png", "/images/title.png"}) {
        CPage* page = PageAt(Url(picture));
        ASSERT_NE(page, nullptr) << picture;
        EXPECT_EQ(page->GetStatus(), HttpOk) << picture;
    }
}
