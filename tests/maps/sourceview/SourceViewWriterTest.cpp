// The source view's writer: the goldens, where markers land in the source walk, the placeholder
// rules, the escaping of the source and of the marker fields, and the budget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ViewHtml.h"
#include "foundation/Utf8.h"
#include "maps/SiteXml.h"
#include "maps/sourceview/SourceViewWriter.h"
#include "support/FileBytes.h"
#include "support/LogCapture.h"

namespace {

// Template whose <source-code> placeholder lies inside the source div. Filling it puts the view in
// source mode, as the "open" case in ScriptAndPlaceholders checks through sourceMode.
constexpr std::string_view kSourceT =
    "<!DOCTYPE html><html><body><div class='source'><source-code></source-code></div></body></html>";
// Template with an <issue-list> placeholder. With it the writer lists the issues instead of the
// source, so Goldens expects sourceMode false and no trace of the source text "ignored".
constexpr std::string_view kListT =
    "<!DOCTYPE html><html><body><div class='source'><issue-list></issue-list></div></body></html>";
// Graphics base passed to every write; ForeignMarkup accepts a src only when it begins with
// "file:", which this does.
constexpr std::string_view kGraphics = "file:///g/";

// Builds an issue with priority 2 and description "Rule <id>", so tests locate an issue's marker
// by searching for "Rule R1" and so on. Positions are (line, column) pairs; an empty list gives an
// issue with no position.
SourceViewIssue Issue(std::string id, std::vector<IssuePosition> positions)
{
    SourceViewIssue issue;
    issue.ruleId = std::move(id);
    issue.priority = 2;
    issue.description = "Rule " + issue.ruleId;
    issue.positions = std::move(positions);
    return issue;
}

// Keeps the written HTML together with the outcome, so one call can check both the text and
// sourceMode or cutAfterLine.
struct View {
    std::string text;
    SourceViewOutcome outcome;
};

// Writes one view into a fresh string. Line and column pick the marker the page script selects;
// ScriptAndPlaceholders shows that a line of 0 or below gives an empty selectLine. The budget
// defaults to kSourceViewBudget.
View Write(std::string_view source, const std::vector<SourceViewIssue>& issues, int32_t line = 0,
           int32_t column = 0, std::string_view t = kSourceT, uint64_t budget = kSourceViewBudget)
{
    View view;
    CXmlOutput out(view.text);
    view.outcome = WriteSourceView(source, t, issues, line, column, kGraphics, out, budget);
    return view;
}

// Where the marker of (line, column) begins; npos when it is not written.
size_t MarkerAt(const std::string& view, int line, int column)
{
    return view.find("<div id='err-l" + std::to_string(line) + "c" + std::to_string(column) + "'");
}

// Finds the span the writer gives the source tag at (line, column), whether its class is 'err' or
// 'ok'.
size_t TagAt(const std::string& view, int line, int column)
{
    return view.find("id='htm-l" + std::to_string(line) + "c" + std::to_string(column) + "'");
}

// Start of the template's closing tags. A marker found past this point was written after the
// template rather than during the source walk.
size_t TailOfT(const std::string& view)
{
    return view.find("</div></body></html>");
}

// With QV_UPDATE_GOLDEN set, the file is rewritten before the comparison, so that run passes and
// only refreshes the goldens.
void ExpectGolden(const std::string& name, const std::string& text)
{
    std::string path = std::string(QV_TEST_DATA_DIR) + "/maps/sourceview/" + name + ".htm";
    if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
        std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(ReadFileBytes(path), text) << name << " is stale: run with QV_UPDATE_GOLDEN=1";
}

// Issues whose every field carries quotes, markup or handlers, at (1,1), (2,1) and (3,1).
// MarkerFieldsAreEscaped lists the exact form each field must take in the view.
std::vector<SourceViewIssue> HostileIssues()
{
    SourceViewIssue a = Issue("Err'\"</script>\xC3\xA9", {{1, 1}});
    a.description = "A<B & \"C\"";
    a.detail = "<img src=x onerror=alert(1)>";
    a.help = "<p>ok <code>x</code></p>";
    a.references = {{"https://w3.example/a?b&c", "WCAG <2>", "1.1 & more"},
                    {"javascript:alert(1)", "Evil", "<script>"},
                    {"", "None", "none"}};
    SourceViewIssue b = Issue("W3cHtmlValEntity", {{2, 1}});
    b.detail = "<a href='javascript:x'>y</a>";
    b.help = "<script>alert(2)</script>";
    SourceViewIssue c = Issue("ErrSourceLink", {{3, 1}});
    // The one detail expected to pass through unescaped: a viewSource link whose handlers match
    // the fixed forms that ForeignMarkup allows.
    c.detail = "See <a href='#' onclick='viewSource( 12, 0, 0 )' onkeypress='this.click()'>line <span>12</span></a>";
    return {a, b, c};
}

// Each line tries to end the view's markup early: a script, comment and CDATA ends, attribute and
// tag breakouts, the template's own closing tags, and entity text that must show literally.
constexpr std::string_view kHostileSource = "<script>alert(1)</script>\n"
                                            "<!-- x -->\n"
                                            "-->\n"
                                            "]]>\n"
                                            "\"><img src=x onerror=alert(1)>\n"
                                            "' onmouseover='x\n"
                                            "</span></div></body></html>\n"
                                            "&lt;b&gt;\n";

} // namespace

TEST(SourceViewWriterTest, Goldens)
{
    // R1's positions are out of order, R3 has none, and the selection (3, 5) makes the script jump
    // to R1's first marker.
    std::vector<SourceViewIssue> basic = {Issue("R1", {{3, 5}, {1, 1}}), Issue("R2", {{9, 1}}), Issue("R3", {}),
                                          Issue("R4", {{2, 4}})};
    basic[0].detail = "<p>ok <code>x</code></p>";
    basic[0].help = "Help <em>text</em>";
    basic[0].references = {{"http://w3.example/wcag", "WCAG", "1.1"}};
    ExpectGolden("basic", Write("<p class=\"a\">Hi</p>\n\nab \xC3\xA9<b>x</b>\n", basic, 3, 5).text);

    // (4,2) and (4,9) follow each other on one line, so the test expects only the first to get a
    // marker. (4,3) comes after (5,1) in the list and still gets its own marker.
    std::vector<SourceViewIssue> list = {Issue("R1", {{4, 2}, {4, 9}, {5, 1}, {4, 3}}), Issue("R2", {})};
    View listed = Write("ignored\n", list, 0, 0, kListT);
    EXPECT_FALSE(listed.outcome.sourceMode);
    EXPECT_NE(MarkerAt(listed.text, 4, 2), std::string::npos);
    EXPECT_EQ(MarkerAt(listed.text, 4, 9), std::string::npos) << "consecutive on one line";
    EXPECT_NE(MarkerAt(listed.text, 5, 1), std::string::npos);
    EXPECT_NE(MarkerAt(listed.text, 4, 3), std::string::npos);
    EXPECT_EQ(listed.text.find("ignored"), std::string::npos);
    ExpectGolden("issue-list", listed.text);

    ExpectGolden("hostile", Write(kHostileSource, HostileIssues(), 2, 1).text);

    std::string lines;
    for (int i = 1; i <= 500; ++i)
        lines += "<li>line " + std::to_string(i) + "</li>\n";
    View cut = Write(lines, {Issue("R1", {{2, 3}}), Issue("R2", {{400, 1}})}, 0, 0, kSourceT, 2048);
    EXPECT_GT(cut.outcome.cutAfterLine, 2);
    EXPECT_LT(cut.outcome.cutAfterLine, 400);
    EXPECT_LT(MarkerAt(cut.text, 2, 3), TailOfT(cut.text));
    EXPECT_GT(MarkerAt(cut.text, 400, 1), TailOfT(cut.text));
    EXPECT_EQ(cut.text.find("line 400"), std::string::npos);
    ExpectGolden("cut", cut.text);
}

TEST(SourceViewWriterTest, MarkersLandAtTheirLineAndColumn)
{
    const std::string source = "<p class=\"a\">Hi</p>\n\nab \xC3\xA9<b>x</b>\n";
    View v = Write(source, {Issue("R1", {{3, 5}, {1, 1}}), Issue("R3", {}), Issue("R4", {{2, 4}}),
                            Issue("R5", {{1, 100}})});
    const std::string& t = v.text;
    // (3, 5) on "ab é<b>x</b>": right before the span of that "<", which is "err"; the others "ok".
    size_t marker = MarkerAt(t, 3, 5);
    ASSERT_NE(marker, std::string::npos);
    // 16 is the length of "<span class='err", so the first span id after the marker must belong to
    // an 'err' span.
    EXPECT_EQ(t.find("<span class='err' id='htm-l3c5'", marker), t.find("' id='htm-l", marker) - 16);
    EXPECT_NE(t.find("<span class='err' id='htm-l1c1'"), std::string::npos);
    // The second 'err' span found is also the last, so exactly two exist: (1,1) and (3,5).
    // Positions past a line end or on an empty line mark no tag.
    EXPECT_EQ(t.find("<span class='err'", t.find("<span class='err'") + 1), t.rfind("<span class='err'"));
    EXPECT_NE(t.find("<span class='ok' id='htm-l3c9'"), std::string::npos);
    EXPECT_LT(t.find("ab \xC3\xA9", t.find("<span id='htm-l3'")), marker);
    // (1, 1) and the issue without positions: right after line 1's start span, in page order.
    size_t lineStart = t.find("<span id='htm-l1' title='Line 1'>");
    size_t first = t.find("Rule R1", lineStart);
    // The +1 skips the blank that begins each marker block.
    EXPECT_EQ(MarkerAt(t, 1, 1), lineStart + std::string_view("<span id='htm-l1' title='Line 1'>").size() + 1);
    EXPECT_LT(first, t.find("Rule R3", lineStart));
    EXPECT_LT(t.find("Rule R3", lineStart), TagAt(t, 1, 1));
    // (2, 4) on the empty line: ten blanks, then the marker.
    EXPECT_EQ(t.find("<span id='htm-l2' title='Line 2'>           <div id='err-l2c4'"), t.find("<span id='htm-l2'"));
    // (1, 100) past the 19 characters of line 1: after its text, before "</span>\n".
    size_t far = MarkerAt(t, 1, 100);
    EXPECT_LT(t.find("&gt;</span>", TagAt(t, 1, 16)), far);
    // 24 is the length of "<br style='clear: both'>", so the marker's break sits directly before
    // the line's closing span.
    EXPECT_EQ(t.find("<br style='clear: both'></span>\n", far), t.find("</span>\n", far) - 24);
    EXPECT_LT(far, t.find("<span id='htm-l2'"));
}

TEST(SourceViewWriterTest, PositionsNeverReachedComeAfterTheTail)
{
    // Lines beyond the source, zero and negative lines, and a negative column are never reached in
    // the walk.
    View v = Write("a\nb\nc\n", {Issue("R1", {{2147483647, 1}}), Issue("R2", {{9, 1}}), Issue("R3", {{0, 0}}),
                                 Issue("R4", {{-3, 2}}), Issue("R5", {{2, -1}})});
    size_t tail = TailOfT(v.text);
    std::vector<size_t> order = {MarkerAt(v.text, -3, 2), MarkerAt(v.text, 0, 0), MarkerAt(v.text, 2, -1),
                                 MarkerAt(v.text, 9, 1), MarkerAt(v.text, 2147483647, 1)};
    // All such markers are expected after the tail, sorted by line and then column: (-3,2), (0,0),
    // (2,-1), (9,1), then the largest line.
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_GT(order[i], tail) << i;
        if (i > 0) {
            EXPECT_GT(order[i], order[i - 1]) << "line then column order";
        }
    }
    // The last line without LF: a position one past its end is written after T, the span open.
    View open = Write("ab", {Issue("R1", {{1, 3}})});
    EXPECT_GT(MarkerAt(open.text, 1, 3), TailOfT(open.text));
    // The last line's span stays unclosed; the template's tail follows right after "\r\n".
    EXPECT_NE(open.text.find("<span id='htm-l1' title='Line 1'>ab\r\n"), std::string::npos);
    // A CR counts as a column and is not written.
    View cr = Write("ab\r\n", {Issue("R1", {{1, 3}})});
    // CR is column 3, so the marker lands just before it.
    EXPECT_NE(cr.text.find("ab <div id='err-l1c3'"), std::string::npos);
    // The only CR in the output is the one ahead of the template tail, so the source's CR is
    // dropped.
    EXPECT_EQ(cr.text.find('\r'), cr.text.find("\r\n</div></body>"));
}

TEST(SourceViewWriterTest, ScriptAndPlaceholders)
{
    struct ScriptCase {
        int32_t line, column;
        std::string_view expected;
    } scripts[] = {
        {0, 7, "<script type='text/javascript'>function selectLine() {}</script>"},
        {-1, 0, "<script type='text/javascript'>function selectLine() {}</script>"},
        {3, 5, "document.all[ 'err-l3c5' ]"},
    };
    for (const ScriptCase& c : scripts)
        EXPECT_NE(Write("x\n", {}, c.line, c.column).text.find(c.expected), std::string::npos) << c.line;

    const std::vector<SourceViewIssue> issues = {Issue("R1", {{1, 1}})};
    // "<source-code>" at index 0 only: the issue list is searched, and without one the part is
    // empty at the start of T.
    std::string atZero = "<source-code></source-code><p>tail</p>";
    View zero = Write("src\n", issues, 0, 0, atZero);
    EXPECT_FALSE(zero.outcome.sourceMode);
    EXPECT_EQ(zero.text.find("<script"), 0u);
    EXPECT_TRUE(zero.text.ends_with(atZero));
    EXPECT_EQ(zero.text.find("src\n"), std::string::npos);
    // A start tag without its end: the tag alone is the part.
    View open = Write("src\n", issues, 0, 0, "<p><source-code><p>tail</p>");
    EXPECT_TRUE(open.outcome.sourceMode);
    EXPECT_EQ(open.text.find("<p><script"), 0u);
    EXPECT_TRUE(open.text.ends_with("\r\n<p>tail</p>"));
    // Neither placeholder: script and list, then T whole.
    View neither = Write("src\n", issues, 0, 0, "<p>T</p>");
    EXPECT_EQ(neither.text.find("<script"), 0u);
    EXPECT_LT(MarkerAt(neither.text, 1, 1), neither.text.find("<p>T</p>"));
    EXPECT_TRUE(neither.text.ends_with("<p>T</p>"));
}

TEST(SourceViewWriterTest, SourceIsOnlyText)
{
    ViewFacts facts = ReadViewHtml(Write(kHostileSource, {}).text);
    ASSERT_TRUE(facts.parsed);
    EXPECT_EQ(ForeignMarkup(facts), "");
    EXPECT_EQ(std::count(facts.elements.begin(), facts.elements.end(), "script"), 1);
    EXPECT_EQ(std::count(facts.elements.begin(), facts.elements.end(), "img"), 0);
    EXPECT_EQ(facts.sourceText, ExpectedSourceText(kHostileSource) + "\n") << "the view ends with a line end of its own";
    EXPECT_NE(Write("&lt;b&gt;\n", {}).text.find("&amp;lt;b&amp;gt;"), std::string::npos);
}

TEST(SourceViewWriterTest, BadCharactersAreOneReplacementColumnEach)
{
    // NUL, 0x01, 0x1B, 0x7F, 0xFF, a lone 0xC3, a surrogate (three bad subparts), an overlong
    // "/" (two): eleven columns, then the "<" at column 12.
    const std::string source = std::string("\0\x01\x1B\x7F\xFF\xC3\xED\xA0\x80\xC0\xAF<b>\n", 16);
    View v = Write(source, {Issue("R1", {{1, 12}})});
    std::string replacements;
    for (int i = 0; i < 11; ++i)
        replacements += kUtf8Replacement;
    EXPECT_NE(v.text.find("<span id='htm-l1' title='Line 1'>" + replacements + " <div id='err-l1c12'"),
              std::string::npos);
    EXPECT_NE(v.text.find("<span class='err' id='htm-l1c12'"), std::string::npos);
    // Replacements keep the view valid UTF-8 and drop the NUL from the output.
    EXPECT_TRUE(IsValidUtf8(v.text));
    EXPECT_EQ(v.text.find('\0'), std::string::npos);
}

TEST(SourceViewWriterTest, MarkerFieldsAreEscaped)
{
    std::vector<SourceViewIssue> issues = HostileIssues();
    // Positions (1,1) to (3,1) all fall on the three lines, so every marker is written inside the
    // walk.
    const std::string t = Write("a\nb\nc\n", issues).text;
    struct Case {
        std::string_view text;
        bool present;
    } cases[] = {
        {"<div>A&#60;B &#38; &#34;C&#34; &#60;img src=x onerror=alert(1)&#62;</div>", true},
        {"&#60;a href=&#39;javascript:x&#39;&#62;y&#60;/a&#62;", true},
        {"<a href='#' onclick='viewSource( 12, 0, 0 )' onkeypress='this.click()'>line <span>12</span></a>", true},
        {"<p>ok <code>x</code></p>", true},
        {"&#60;script&#62;alert(2)&#60;/script&#62;", true},
        {" <a href='https://w3.example/a?b&amp;c'>WCAG &#60;2&#62; 1.1 &#38; more</a>", true},
        {" Evil &#60;script&#62;", true},
        {"javascript:alert(1)", false},
        {"None none", false},
        {"RuleOptions( \"Err\\u0027\\u0022\\u003C\\u002Fscript\\u003E\\u00E9\" )", true},
        {"RuleOptions( \"W3cHtmlValEntity\" )", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.find(c.text) != std::string::npos, c.present) << c.text;
    EXPECT_NE(t.find("<div>" + std::string("Rule W3cHtmlValEntity")), std::string::npos);
    ViewFacts facts = ReadViewHtml(t);
    EXPECT_EQ(ForeignMarkup(facts), "");
    // A character beyond the BMP escapes as a UTF-16 surrogate pair.
    EXPECT_EQ(EscapeRuleIdForScript("a\xF0\x9F\x98\x80"), "a\\uD83D\\uDE00");
}

TEST(SourceViewWriterTest, BudgetCutsAtALineEndAndBoundsOneLongLine)
{
    LogCapture log;
    View lines = Write("<a>\n<b>\n<c>\n", {Issue("R1", {{3, 1}})}, 0, 0, kSourceT, 10);
    EXPECT_EQ(lines.outcome.cutAfterLine, 1);
    EXPECT_EQ(TagAt(lines.text, 2, 1), std::string::npos);
    EXPECT_GT(MarkerAt(lines.text, 3, 1), TailOfT(lines.text));
    EXPECT_NE(log.Read().find("cut after line 1"), std::string::npos);
    // One line of "<" stops a little past the budget, its span closed.
    View one = Write(std::string(200000, '<'), {Issue("R1", {{1, 190000}})}, 0, 0, kSourceT, 1000);
    EXPECT_EQ(one.outcome.cutAfterLine, 1);
    EXPECT_GT(MarkerAt(one.text, 1, 190000), TailOfT(one.text));
    EXPECT_LT(one.text.size(), 1000u + 1024 * 1024 + 4096);
    EXPECT_NE(one.text.find("</span>\n</div></body>"), std::string::npos);
}
