// The parser program's HTML5 parser over small pages: the tree a browser builds as events with
// their positions (a golden dump), the parse errors that are faults today and the markup that is
// valid today, and the one process that parses page after page and is started afresh after a
// page that ended it.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "SgmlTestSupport.h"
#include "support/FileBytes.h"

using namespace sgml_test;

namespace {

std::string Fixture(const std::string& name)
{
    return ReadFileBytes(std::string(QV_TEST_DATA_DIR) + "/sgml/" + name);
}

// The error lines of a parse, without the note that the page names no DTD.
std::vector<std::string> Errors(const Parsed& p)
{
    std::vector<std::string> errors;
    for (const std::string& line : p.Lines("error "))
        if (!line.ends_with(" NoDtd"))
            errors.push_back(line);
    return errors;
}

TEST(Html5ProgramTest, TheTreeABrowserBuilds)
{
    Parsed p = ParseHtml5(Fixture("html5.html"));
    EXPECT_EQ(p.answer.outcome, SgmlParseOutcome::Completed) << p.answer.detail;
    EXPECT_TRUE(p.replay.complete) << p.replay.problem;
    std::string text;
    for (const std::string& line : p.lines)
        text += line + "\n";
    std::string path = std::string(QV_TEST_DATA_DIR) + "/sgml/html5.events";
    if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
        std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(ReadFileBytes(path), text) << "html5.events is stale: run with QV_UPDATE_GOLDEN=1";
    // Valid markup of today: only the note at the declaration's ">".
    EXPECT_EQ(p.Lines("error "), (std::vector<std::string>{"error 1:15 NoDtd"}));
}

TEST(Html5ProgramTest, FaultsOfTodaysStandardAndNothingForValidMarkup)
{
    struct Case {
        const char* page;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        // Valid today: omitted end tags, void elements in either form, foreign self-closing
        // tags, references in values that are no references, "--" inside a comment, the
        // legacy declaration, table text, templates in tables.
        {"<!DOCTYPE html><title>t</title><p>a<ul><li>x<li>y</ul><table><tr><td>1<td>2</table>"
         "<select><option>a<option>b</select><dl><dt>a<dd>b</dl><br/><img src=a alt=\"\" />"
         "<svg><path/><![CDATA[x]]></svg><a href=\"x?a=1&b=2&copy=3\">l</a>a & b<input disabled>"
         "<!-- a -- b --- c --><table><template><tr><td>x</td></tr></template></table>",
         {}},
        {"<!DOCTYPE html SYSTEM \"about:legacy-compat\"><title>t</title>", {}},
        {"<!doctype HTML><html xmlns=\"http://www.w3.org/1999/xhtml\"><meta charset=\"utf-8\" /><title>t</title>", {}},
        // Faults.
        {"<title>no declaration</title>", {"error 1:1 MissingDoctype"}},
        {"<!DOCTYPE foo><title>t</title>", {"error 1:1 BadDoctype"}},
        {"<!DOCTYPE html><title>t</title><!DOCTYPE html>", {"error 1:32 MisplacedDoctype"}},
        {"<!DOCTYPE html><p id=a id=b>x", {"error 1:24 DuplicateAttribute"}},
        {"<!DOCTYPE html><p>x</div><div/>",
         {"error 1:20 UnexpectedEndTag", "error 1:26 SelfClosingNonVoid", "error 1:32 EofWithOpenElements"}},
        {"<!DOCTYPE html><div>unclosed <b>bold</b>\n", {"error 2:1 EofWithOpenElements"}},
        {"<!DOCTYPE html><form><form></form>", {"error 1:22 UnexpectedStartTag"}},
        {"<!DOCTYPE html><p>&foo; &#xZZ; &#0; &copy x", {"error 1:19 UnknownCharRef",
                                                          "error 1:25 CharRefWithoutDigits",
                                                          "error 1:32 InvalidCharRef",
                                                          "error 1:37 CharRefWithoutSemicolon"}},
        {"<!DOCTYPE html><a href=x\"y b=\"1\"c=\"2\"></a>", {"error 1:25 InvalidUnquotedValue",
                                                         "error 1:33 MissingSpaceBetweenAttributes"}},
        {"<!DOCTYPE html><!---><!-- c --!><? pi ?>",
         {"error 1:21 EmptyCommentClosed", "error 1:31 IncorrectlyClosedComment",
          "error 1:34 ProcessingInstruction"}},
        {"<!DOCTYPE html><title>t</title></body>tail", {"error 1:39 UnexpectedText"}},
        {"<!DOCTYPE html><p>a < b</p>", {"error 1:22 InvalidTagStart"}},
        {"<!DOCTYPE html><p title=\"x", {"error 1:27 EofInTag"}},
    };
    for (const Case& c : cases) {
        Parsed p = ParseHtml5(c.page);
        EXPECT_EQ(p.answer.outcome, SgmlParseOutcome::Completed) << c.page << ": " << p.answer.detail;
        EXPECT_EQ(Errors(p), c.errors) << c.page << "\n" << ::testing::PrintToString(p.lines);
    }
}

TEST(Html5ProgramTest, ErrorsAreCappedPerPage)
{
    std::string page = "<!DOCTYPE html><title>t</title>\n";
    for (int i = 0; i < 500; ++i)
        page += "<p id=a id=b>x</p>\n";
    Parsed p = ParseHtml5(page);
    EXPECT_TRUE(p.replay.complete) << p.replay.problem;
    EXPECT_EQ(Errors(p).size(), 200u);
}

TEST(Html5ProgramTest, OneProcessParsesPageAfterPageAndAFreshOneFollowsAnEndedOne)
{
    SgmlParserClient client(QV_SGML_PROGRAM, std::chrono::milliseconds(200), SgmlServerKind::Html5);
    SgmlParseRequest request;
    request.mode = SgmlParseMode::Html5;
    request.text = "<!DOCTYPE html><title>t</title><p>x";
    Parsed first = RunParse(client, request);
    pid_t server = client.ServerId();
    ASSERT_GT(server, 0);
    for (int i = 0; i < 3; ++i) {
        Parsed again = RunParse(client, request);
        EXPECT_TRUE(again.replay.complete) << again.answer.detail;
        EXPECT_EQ(again.lines, first.lines);
    }
    EXPECT_EQ(client.ServerId(), server) << "no process per page";

    // A page whose parse ends the process: here its time runs out (a page far too large to
    // parse in 50 ms), and the program is killed.
    SgmlParseRequest slow = request;
    slow.timeLimitMs = 50;
    slow.text = "<!DOCTYPE html><title>t</title>" + std::string(1, '\n');
    for (int i = 0; i < 400000; ++i)
        slow.text += "<p class=x id=y>text &amp; more</p>";
    Parsed ended = RunParse(client, slow);
    EXPECT_EQ(ended.answer.outcome, SgmlParseOutcome::TimeLimit) << ended.answer.detail;
    EXPECT_FALSE(ended.replay.complete);
    EXPECT_EQ(client.ServerId(), -1);
    // The next page a fresh process.
    Parsed next = RunParse(client, request);
    EXPECT_TRUE(next.replay.complete) << next.answer.detail;
    EXPECT_NE(client.ServerId(), server);

    // A process killed between pages: the page after it is not taken, and says so.
    ::kill(client.ServerId(), SIGKILL);
    Parsed lost = RunParse(client, request);
    if (lost.answer.outcome != SgmlParseOutcome::NotRun) {
        // The request fitted into the pipe before the end was seen: the answer never came.
        EXPECT_EQ(lost.answer.outcome, SgmlParseOutcome::Failed) << lost.answer.detail;
    }
    EXPECT_NE(lost.answer.detail.find("signal 9"), std::string::npos) << lost.answer.detail;
    EXPECT_TRUE(RunParse(client, request).replay.complete);
}

TEST(Html5ProgramTest, DeepNestingIsParsedUpToTheLimit)
{
    std::string page = "<!DOCTYPE html><title>t</title>\n";
    for (int i = 0; i < 6000; ++i)
        page += "<div>";
    Parsed p = ParseHtml5(page);
    EXPECT_EQ(p.answer.outcome, SgmlParseOutcome::Failed);
    EXPECT_NE(p.answer.detail.find("deeper than 4096 levels"), std::string::npos) << p.answer.detail;
    // What came before the limit is all there, and the stream is whole.
    EXPECT_TRUE(p.replay.complete) << p.replay.problem;
    EXPECT_EQ(p.Lines("start div ").size(), 4096u);
}

TEST(Html5ProgramTest, TheStreamCapCutsTheStream)
{
    SgmlParseRequest request;
    request.mode = SgmlParseMode::Html5;
    request.streamCap = 4096;
    request.text = "<!DOCTYPE html><title>t</title>";
    for (int i = 0; i < 1000; ++i)
        request.text += "<p>x</p>";
    Parsed p = RunParse(Html5Client(), request);
    EXPECT_EQ(p.answer.outcome, SgmlParseOutcome::StreamCap);
    EXPECT_EQ(p.answer.stream.size(), 4096u);
    EXPECT_FALSE(p.replay.complete);
    EXPECT_FALSE(p.replay.damaged) << p.replay.problem;
}

TEST(Html5ProgramTest, RequestsOfTheOtherParserAreRefused)
{
    // Each program serves its own kind; a request of the other is not parsed.
    SgmlParseRequest sgml;
    sgml.mode = SgmlParseMode::Sgml;
    sgml.catalogue = Catalogue(SgmlParseMode::Sgml);
    sgml.copy = "/nonexistent/page.html";
    EXPECT_EQ(Html5Client().Parse(sgml).outcome, SgmlParseOutcome::NotRun);
    SgmlParseRequest html5;
    html5.mode = SgmlParseMode::Html5;
    html5.text = "<p>x";
    EXPECT_EQ(Client().Parse(html5).outcome, SgmlParseOutcome::NotRun);
}

} // namespace
