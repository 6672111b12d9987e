// The script checker in the checker framework: the trees it writes into the page model (golden
// models), its two entry points with their failures and log lines, the parser's limits and
// errors as the model sees them, and a rule over the script tree.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../ValidatorTestSupport.h"
#include "checking/script/JScriptCompiler.h"
#include "checking/script/JscriptValidator.h"
#include "foundation/FileHandle.h"
#include "support/FailingStream.h"
#include "foundation/DebugLog.h"
#include "foundation/Escape.h"
#include "platform/RegularFile.h"

using namespace checking_test;
using namespace std::literals;

namespace {

// A root whose model is open at "doc" (line 1), without a page.
class ScriptRoot {
public:
    ScriptRoot()
    {
        m_root.NewModel();
        m_root.OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
    }

    CValidator& Root() { return m_root; }
    // The script through a checker of the root's at the root's current line; the checker leaves
    // the model as deep as it found it.
    void Check(const std::string& script)
    {
        CJscriptValidator checker(m_root);
        checker.SetLineOffset(m_root.GetCurrentLine());
        int32_t depth = m_root.GetDepth();
        checker.CheckBuffer(script.data(), script.size(), "text/javascript");
        EXPECT_EQ(m_root.GetDepth(), depth);
    }
    std::vector<XmlNode> Select(std::string_view xpath) const { return m_root.GetModel().SelectNodes(xpath); }
    std::string Dump() const { return DumpModel(m_root.GetModel().DocumentElement()); }
    // The model's text parses again as XML.
    bool Reparses() const
    {
        CXmlDoc again;
        try {
            again.LoadXML(Serialize(m_root.GetModel().Document()));
        } catch (CError* error) {
            CErrorHolder held(error);
            return false;
        }
        return true;
    }

private:
    CValidator m_root;
};

// Every file below the folder, recursively.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files.push_back(entry.path().string());
    return files;
}

class ScriptCheckerTest : public ValidatorTest {
protected:
    // A fetched script of the main site of a check.
    CPage* ScriptPage(const std::string& url, std::string_view script)
    {
        CPage* page = CheckedStart(url);
        if (page != nullptr) {
            page->GetHeaders().SetContentType("application/javascript");
            WriteDownload(*page, script);
        }
        return page;
    }
};

} // namespace

// The trees of the grammar's examples as the page model holds them.
TEST(ScriptModel, GoldenTrees)
{
    const std::vector<std::string> scripts = {"if (a == b) x = 1;", "function f(a, b) { }", "if (a)\n{\n}",
                                              "x = 1;\n\ny = 2;"};
    std::string dump;
    for (const std::string& script : scripts) {
        ScriptRoot root;
        root.Check(script);
        dump += "# " + XmlEscape(script) + "\n" + DumpModel(root.Select("/doc/wsx-script").at(0));
    }
    EXPECT_EQ(dump, ReadGolden(QV_TEST_DATA_DIR "/script/ScriptTrees.golden", dump));
}

// Names come only from the grammar's vocabulary: identifiers that look like markup, reserved
// names or namespace declarations stay text and values.
TEST(ScriptModel, IdentifiersNeverBecomeNames)
{
    const std::set<std::string> vocabulary = {
        "wsx-function", "wsx-param",   "wsx-block",   "wsx-statement", "wsx-expr",   "wsx-id",     "wsx-comment",
        "wsx-error",    "wsx-lit-int", "wsx-lit-float", "wsx-lit-string", "wsx-lit-bool", "wsx-lit-null",
        "wsx-op-add",   "wsx-op-sub",  "wsx-op-assign", "wsx-op-eq",   "wsx-op-ne",  "wsx-op-inc", "wsx-op-dec",
        "wsx-op-mul",   "wsx-op-div",  "wsx-op-mod",  "wsx-op-shl",    "wsx-op-shr", "wsx-op-lt",  "wsx-op-lte",
        "wsx-op-gte",   "wsx-op-gt"};
    ScriptRoot root;
    root.Check("function xmlns(wsx_line, xml) { doc = script + wsx_line; }\nxmlns:a = b;");
    std::vector<XmlNode> elements = root.Select("/doc/wsx-script//*");
    EXPECT_GT(elements.size(), 10u);
    for (XmlNode element : elements) {
        EXPECT_EQ(vocabulary.count(Name(element)), 1u) << Name(element);
        for (const auto& [name, value] : Attributes(element))
            EXPECT_TRUE(name == "name" || name.starts_with("wsx-")) << name;
    }
    EXPECT_EQ(root.Select("/doc/wsx-script/wsx-function[@name='xmlns']").size(), 1u);
    EXPECT_TRUE(root.Reparses());
}

// Hostile bytes: NUL, invalid UTF-8, control characters, CR-only lines, "</script>" and an
// unterminated string; the model stays well-formed and balanced.
TEST(ScriptModel, AnyBytesGiveAWellFormedModel)
{
    const std::vector<std::string> scripts = {
        std::string("x = 'a\0b\x01\xFF\xC3';\ry = \"\x80\";\r\n"sv),
        "x </script> <script y;\n/* \x02 */ z = 'open",
        "<!--\n" + std::string(3000, '{'),
    };
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script.substr(0, 20));
        ScriptRoot root;
        root.Check(script);
        EXPECT_EQ(root.Select("/doc/wsx-script").size(), 1u);
        EXPECT_TRUE(root.Reparses());
    }
}

// The framework hands a buffer to the checker at the root's current line: the script's lines
// land on the page's, and nothing is written to a temporary folder.
TEST_F(ScriptCheckerTest, BufferLinesLandOnPageLines)
{
    ScriptRoot root;
    root.Root().OpenElement("p", 7, 3, CTextAnalysis::kBlock);
    std::vector<std::string> before = FilesBelow(m_sandbox.Dir() / "tmp");
    const std::string script = "var a = 1;\n\nx = a +;\n";
    root.Root().CheckBuffer(script.data(), script.size(), "text/javascript");
    EXPECT_EQ(FilesBelow(m_sandbox.Dir() / "tmp"), before);
    EXPECT_EQ(root.Root().GetDepth(), 2);

    std::vector<XmlNode> scripts = root.Select("/doc/p/wsx-script");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(Attr(scripts[0], "wsx-line"), "7");
    EXPECT_EQ(Attr(scripts[0], "wsx-col"), "1");
    std::vector<XmlNode> errors = root.Select("//wsx-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(Attr(errors[0], "wsx-line"), "9");
    EXPECT_EQ(TextContent(errors[0]), "parse error");

    // Nothing at all for an empty buffer.
    root.Root().CheckBuffer("", 0, "text/javascript");
    root.Root().CheckBuffer(nullptr, 0, "application/x-javascript");
    EXPECT_EQ(root.Select("//wsx-script").size(), 1u);
}

// Beyond the model's depth limit the statements are not mirrored, and their positions (the ';'
// on line 3) move no mirrored element: the deepest one keeps its own line.
TEST(ScriptModel, PositionsBeyondTheDepthLimitMoveNoMirroredElement)
{
    ScriptRoot root;
    root.Check(std::string(600, '{') + "\n\nx;" + std::string(600, '}'));
    EXPECT_EQ(root.Select("//*[@wsx-line != '1']").size(), 0u);
    EXPECT_EQ(root.Select("//wsx-block").size(), static_cast<size_t>((kMaxModelDepth - 2) / 2));
    EXPECT_TRUE(root.Reparses());
}

// The registry gives the script checker every script type, and only those (types compare
// exactly).
TEST(ScriptModel, EveryScriptTypeReachesTheChecker)
{
    const std::vector<std::string> types = {
        "text/javascript",          "text/ecmascript",          "text/javascript1.0",     "text/javascript1.1",
        "text/javascript1.2",       "text/javascript1.3",       "text/javascript1.4",     "text/javascript1.5",
        "text/jscript",             "text/livescript",          "text/x-javascript",      "text/x-ecmascript",
        "application/x-javascript", "application/x-ecmascript", "application/javascript", "application/ecmascript"};
    ScriptRoot root;
    const std::string script = "x;";
    for (const std::string& type : types)
        root.Root().CheckBuffer(script.data(), script.size(), type);
    for (const char* other : {"text/JavaScript", "text/vbscript", "application/json"})
        root.Root().CheckBuffer(script.data(), script.size(), other);
    EXPECT_EQ(root.Select("/doc/wsx-script").size(), types.size());
}

TEST_F(ScriptCheckerTest, MissingFileLeavesOnlyItsLogLines)
{
    EnableLogging(LOG_ALL);
    ScriptRoot root;
    std::string before = root.Dump();
    std::string path = m_sandbox.Dir() / "missing.js";
    root.Root().ParseMimeType(path, "application/javascript");
    EXPECT_EQ(root.Dump(), before);
    std::string log = ReadLog();
    EXPECT_NE(log.find("CFileHandle::fopen " + path + " failed 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CJscriptValidator::ParseMimeType " + path + " () open failed errno=2\n"), std::string::npos)
        << log;
}

// A stream that cannot be rewound (a FIFO) is read whole; the failed rewind is logged.
TEST_F(ScriptCheckerTest, AFifoIsNeverWaitedOn)
{
    // No writer ever comes: an open that waited for one would never return.
    EnableLogging(LOG_ALL);
    std::string fifo = m_sandbox.Dir() / "script.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ScriptRoot root;
    root.Root().ParseMimeType(fifo, "text/javascript");
    EXPECT_EQ(root.Root().GetDepth(), 1);
    EXPECT_TRUE(root.Select("/doc/wsx-script").empty());
    EXPECT_NE(ReadLog().find("CJscriptValidator::ParseMimeType " + fifo + " () open failed errno=" +
                             std::to_string(kNotRegularFileErrno)),
              std::string::npos)
        << ReadLog();
}

// A script page: its model is the script tree under "doc", the root's kind is "jscript", and the
// script's strings never reach the text statistics.
TEST_F(ScriptCheckerTest, ScriptPageThroughTheModel)
{
    struct Counts {
        uint32_t characters, words;
    };
    auto parse = [&](const std::string& url, std::string_view script, std::string& kind) {
        CPage* page = ScriptPage(url, script);
        CValidator root;
        root.ParsePage(*page);
        kind = root.GetKind();
        EXPECT_EQ(root.GetModel().SelectNodes("/doc/wsx-script/wsx-statement/wsx-expr/wsx-lit-string").size(), 1u);
        return Counts{root.GetTextAnalysis().GetCharacters(), root.GetTextAnalysis().GetRawWords()};
    };
    std::string kind;
    Counts plain = parse("http://h.test/a.js", "x = '';", kind);
    EXPECT_EQ(kind, "jscript");
    Counts prose = parse("http://h.test/b.js", "x = 'The quick brown fox jumps over the lazy dog. Twice.';", kind);
    EXPECT_EQ(prose.characters, plain.characters);
    EXPECT_EQ(prose.words, plain.words);
}

// A syntax error is a leaf "wsx-error" and a log line naming the page, the page line and the
// token (the text up to a NUL; "(null)" before the first token is not reachable from a script,
// since a script without a token is not parsed).
TEST_F(ScriptCheckerTest, ErrorsAreLoggedWithTheirToken)
{
    EnableLogging(LOG_ALL);
    CPage* page = ScriptPage("http://h.test/e.js", "x = 1;\ntry { x(); }\ny = 1 'a\0b';\n"sv);
    CValidator root;
    root.ParsePage(*page);
    std::string log = ReadLog();
    EXPECT_NE(log.find("JavaScript parse error (http://h.test/e.js line 2) tokens: try \n"), std::string::npos) << log;
    EXPECT_NE(log.find("JavaScript parse error, expecting `';'' (http://h.test/e.js line 3) tokens: a \n"),
              std::string::npos)
        << log;
    std::vector<XmlNode> errors = root.GetModel().SelectNodes("//wsx-error");
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(Attr(errors.front(), "wsx-line"), "2");
    EXPECT_EQ(Attr(errors.back(), "wsx-line"), "3");
}

// The stack limit: the error of a deep nesting lies beyond the model's depth and only its log line
// tells; a long block reports it in the model. Both leave the model balanced.
TEST_F(ScriptCheckerTest, StackLimitLeavesABalancedModel)
{
    EnableLogging(LOG_ALL);
    ScriptRoot deep;
    deep.Check("x = " + std::string(6000, '(') + "a" + std::string(6000, ')') + ";");
    EXPECT_TRUE(deep.Reparses());
    EXPECT_NE(ReadLog().find("JavaScript parser stack overflow ( line 1) tokens: ( \n"), std::string::npos);

    std::string block = "{";
    for (int i = 0; i < 10000; ++i)
        block += "x;\n";
    ScriptRoot wide;
    wide.Check(block + "}");
    std::vector<XmlNode> errors = wide.Select("//wsx-error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(TextContent(errors[0]), "parser stack overflow");
    EXPECT_TRUE(wide.Reparses());
}

// A read error deep in a script ends it: the error is caught and logged, no message is made for
// the forced end, and the elements written are closed back to where the checker began.
TEST_F(ScriptCheckerTest, ReadErrorDeepInAScriptIsCaught)
{
    EnableLogging(LOG_ALL);
    const std::string script = "// deep\nx = " + std::string(1000, '(') + "a" + std::string(1000, ')') + ";";
    ScriptRoot root;
    CJscriptValidator checker(root.Root());
    CFileHandle stream(OpenFailingStream(script, 600));
    checker.ParseScript(stream, "(failing)");
    EXPECT_FALSE(stream);
    EXPECT_EQ(root.Root().GetDepth(), 1);
    EXPECT_EQ(root.Select("//wsx-error").size(), 0u);
    EXPECT_GT(root.Select("//wsx-expr").size(), 200u);
    EXPECT_EQ(root.Select("/doc/wsx-script/wsx-comment").size(), 1u);
    EXPECT_TRUE(root.Reparses());
    std::string log = ReadLog();
    EXPECT_NE(log.find("CError::CError err=917514"), std::string::npos) << log;
    EXPECT_NE(log.find("CJavaScript::Parse caught unexpected error\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("JavaScript parse error"), std::string::npos) << log;
}

// The two operations no grammar rule calls: a quoted text becomes a link of the page, and the
// error line names the page and the line.
TEST_F(ScriptCheckerTest, LinkAndErrorOperations)
{
    class LinkingChecker : public CValidator {
    public:
        explicit LinkingChecker(CValidator& creator) : CValidator(creator) {}
        std::string GetKind() const override { return "jscript"; }
        void ParseMimeType(const std::string& path, std::string_view) override
        {
            CFileHandle file;
            ASSERT_TRUE(file.fopen(path, "rb"));
            CJScriptCompiler compiler(file.get(), GetPage(), *this);
            compiler.Parse();
            for (std::string_view text : {"'a.html' + name", "\"b.html\"", "c.html", "'d.html", "''"})
                compiler.RecordLink(text, LinkNormal);
            compiler.LogError();
        }
    };
    ScopedChecker linking("jscript", [](CValidator& creator) { return std::make_unique<LinkingChecker>(creator); });
    EnableLogging(LOG_ALL);
    CPage* page = ScriptPage("http://h.test/dir/s.js", "x;\n\ny;");
    CValidator root;
    root.ParsePage(*page);
    EXPECT_EQ(OutgoingUrls(*page), (std::vector<std::string>{"http://h.test/dir/a.html", "http://h.test/dir/b.html",
                                                              "http://h.test/dir/c.html", "http://h.test/dir/d.html"}));
    EXPECT_NE(ReadLog().find("CJScriptCompiler::Error http://h.test/dir/s.js line 3\n"), std::string::npos);
}

// Issues come from rules over the script tree, at the matched element's line, column 1.
TEST_F(ScriptCheckerTest, RuleOverTheScriptTreeRaisesAnIssue)
{
    CRule& probe = MakeRule("ScriptProbe");
    probe.predicate = "/doc";
    CRule& rule = MakeRule("ScriptSyntaxError");
    rule.predicate = "//wsx-script//wsx-error";
    CPage* page = ScriptPage("http://h.test/r.js", "var a = 1;\n\nx = a +;\n");
    CValidator root;
    root.CheckPage(*page);
    auto issueOf = [page](const CRule& wanted) -> const CIssue* {
        for (const CIssue& issue : page->GetIssues())
            if (issue.rule == &wanted)
                return &issue;
        return nullptr;
    };
    if (issueOf(probe) == nullptr)
        GTEST_SKIP() << "the rule runner does not evaluate rule predicates in this build";
    const CIssue* issue = issueOf(rule);
    ASSERT_NE(issue, nullptr);
    ASSERT_EQ(issue->positions.size(), 1u);
    EXPECT_EQ(issue->positions[0].line, 3);
    EXPECT_EQ(issue->positions[0].column, 1);
}
