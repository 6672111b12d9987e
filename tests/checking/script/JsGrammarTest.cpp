// The script grammar through the recording builder: the trees its reductions build, the
// positions of statements and expressions, its messages, recovery, and how it ends at the stack
// limit and on scanner and builder errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "RecordingParser.h"

namespace script_test {
namespace {

// Parses a script; every parse that ends by itself leaves no element open.
std::string TreeOf(const std::string& script, std::vector<std::string>* errors = nullptr)
{
    ScriptRun run(script);
    ParseResult outcome = run.Parse();
    EXPECT_FALSE(outcome.threw) << outcome.errorText;
    EXPECT_EQ(run.Parser().Depth(), 0);
    EXPECT_GE(run.Parser().LeastDepth(), 0);
    if (errors != nullptr)
        *errors = run.Parser().Errors();
    return run.Parser().Tree();
}

struct TreeCase {
    const char* name;
    std::string script;
    std::string tree;
};

void PrintTo(const TreeCase& c, std::ostream* out)
{
    *out << c.script;
}

class TreeTable : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeTable, Builds)
{
    EXPECT_EQ(TreeOf(GetParam().script), GetParam().tree);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, TreeTable,
    ::testing::Values(
        TreeCase{"ConditionAndInnerStatement", "if (a == b) x = 1;",
                 "statement@1(expr@1(id@1(\"a\") op-eq@1(\"==\") id@1(\"b\")) "
                 "statement@1(expr@1(id@1(\"x\") op-assign@1(\"=\") lit-int@1(\"1\"))))"},
        TreeCase{"FunctionDeclaration", "function f(a, b) { }",
                 "function@1{name=f}(id@1(\"f\") id@1(\"a\") param@1(\"a\") id@1(\"b\") param@1(\"b\") block@1())"},
        TreeCase{"StatementAtItsFirstToken", "if (a)\n{\n}",
                 "statement@1(expr@1(id@1(\"a\")) \")\" statement@2(block@2(\"{\")))"},
        TreeCase{"LineTextsBetweenStatements", "x = 1;\n\ny = 2;",
                 "statement@1(expr@1(id@1(\"x\") op-assign@1(\"=\") lit-int@1(\"1\"))) \";;\" "
                 "statement@3(expr@3(id@3(\"y\") op-assign@3(\"=\") lit-int@3(\"2\")))"},
        TreeCase{"Variables", "var x = 1, y;", "statement@1(id@1(\"x\") lit-int@1(\"1\") id@1(\"y\"))"},
        TreeCase{"ObjectLiteral", "x = {a: 1, 2: \"b\"};",
                 "statement@1(expr@1(id@1(\"x\") op-assign@1(\"=\") lit-int@1(\"1\") lit-string@1(\"b\")))"},
        TreeCase{"ArrayLiteral", "x = [1, null];",
                 "statement@1(expr@1(id@1(\"x\") op-assign@1(\"=\") \"[\" lit-int@1(\"1\") lit-null@1(\"null\") "
                 "\"]\"))"},
        TreeCase{"MemberAndCall", "a.b(c);",
                 "statement@1(expr@1(id@1(\"a\") \".\" id@1(\"b\") \"(\" id@1(\"c\") \")\"))"},
        TreeCase{"Operators", "x += a * b / c % d - e + f << g >> h < i <= j >= k > l != m ++ ;",
                 "statement@1(expr@1(id@1(\"x\") op-assign@1(\"+=\") id@1(\"a\") op-mul@1(\"*\") id@1(\"b\") "
                 "op-div@1(\"/\") id@1(\"c\") op-mod@1(\"%\") id@1(\"d\") op-sub@1(\"-\") id@1(\"e\") "
                 "op-add@1(\"+\") id@1(\"f\") op-shl@1(\"<<\") id@1(\"g\") op-shr@1(\">>\") id@1(\"h\") "
                 "op-lt@1(\"<\") id@1(\"i\") op-lte@1(\"<=\") id@1(\"j\") op-gte@1(\">=\") id@1(\"k\") "
                 "op-gt@1(\">\") id@1(\"l\") op-ne@1(\"!=\") id@1(\"m\") op-inc@1(\"++\")))"},
        TreeCase{"LiteralsAndUnary", "x = -1.5 || true && !false ? 'a' : --y;",
                 "statement@1(expr@1(id@1(\"x\") op-assign@1(\"=\") lit-float@1(\"1.5\") lit-bool@1(\"true\") "
                 "lit-bool@1(\"false\") lit-string@1(\"a\") op-dec@1(\"--\") id@1(\"y\")))"},
        TreeCase{"FunctionExpressionAndNew", "f = function (p) { return new a.B(1); };",
                 "statement@1(expr@1(id@1(\"f\") op-assign@1(\"=\") function@1(id@1(\"p\") param@1(\"p\") "
                 "block@1(statement@1(expr@1(id@1(\"a\") id@1(\"B\") \"(\" lit-int@1(\"1\") \")\"))))))"},
        TreeCase{"Comments", "// one\nx; /* two\n */ y;",
                 "comment@1(\"// one\") statement@2(expr@2(id@2(\"x\"))) comment@2(\"/* two\\n */\") "
                 "statement@3(expr@3(id@3(\"y\")))"},
        TreeCase{"HtmlMarkersAroundAScriptLf", "<!--\nf();\n//-->",
                 "statement@2(expr@2(id@2(\"f\") \"()\")) \";\" comment@3(\"//-->\")"},
        TreeCase{"HtmlMarkersAroundAScriptCr", "<!--\rf();\r//-->",
                 "statement@2(expr@2(id@2(\"f\") \"()\")) \";\" comment@3(\"//-->\")"},
        TreeCase{"HtmlMarkersWithTextLf", "<!-- hide\nf();\n-->",
                 "statement@2(expr@2(id@2(\"f\") \"()\")) \";\""},
        TreeCase{"HtmlMarkersWithTextCr", "<!-- hide\rf();\r-->",
                 "statement@2(expr@2(id@2(\"f\") \"()\")) \";\""},
        TreeCase{"OpeningMarkerHidesItsLineLf", "<!-- f();\ng();",
                 "statement@2(expr@2(id@2(\"g\") \"()\"))"},
        TreeCase{"OpeningMarkerHidesItsLineCr", "<!-- f();\rg();",
                 "statement@2(expr@2(id@2(\"g\") \"()\"))"},
        TreeCase{"ClosingMarkerInsideAnExpression", "x-->0;",
                 "statement@1(expr@1(id@1(\"x\") op-dec@1(\"--\") op-gt@1(\">\") lit-int@1(\"0\")))"},
        // No parse for a script without a token: no error, the comments stay.
        TreeCase{"NothingButBlanks", " \t\r\n\n", ""},
        TreeCase{"NothingButAComment", "\n/* only\n a comment */\n", "comment@2(\"/* only\\n a comment */\")"},
        TreeCase{"NothingButHiddenLines", "<!-- x\n-->\n", ""}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

// The builder's own composed operations (comment, leaf, statement through Open and Close) build
// the same tree as the grammar's calls.
TEST(GrammarCalls, ComposedOperationsBuildTheSameTree)
{
    const std::string script = "// c\nfunction f(a) { if (a) return [1, 'x'].length; else g(a); }\nx = 1 2;";
    ScriptRun direct(script);
    ScriptRun composed(script, true);
    direct.Parse();
    composed.Parse();
    EXPECT_EQ(composed.Parser().Tree(), direct.Parser().Tree());
    EXPECT_EQ(composed.Parser().Depth(), 0);
    for (const Call& call : composed.Parser().Calls())
        EXPECT_TRUE(call.op != kComment && call.op != kLeaf && call.op != kOpenStatement && call.op != kCloseStatement);
}

// Some states reduce the empty start of a statement before its first token is read; the token is
// read there, so the statement opens at its line and what stood before it lands before it.
TEST(GrammarPositions, StatementOpensAtItsFirstToken)
{
    struct Case {
        std::string script;
        int line;
    };
    const std::vector<Case> cases = {
        {"if (a)\n// c\n  x;", 3},
        {"if (a) y;\nelse\n/* c */\n  x;", 4},
        {"do\n\n  x;\nwhile (a)", 3},
        {"while (a)\n  x;", 2},
        {"for (;;)\n  x;", 2},
        {"for (var i in a)\n  x;", 2},
        {"with (a)\n  x;", 2},
        {"switch (a) {\ncase 1:\n// c\n  x;\n}", 4},
        {"switch (a) {\ndefault:\n  x;\n}", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptRun run(c.script);
        EXPECT_EQ(run.Parse().result, 0);
        EXPECT_TRUE(run.Parser().Errors().empty());
        const std::vector<Call>& calls = run.Parser().Calls();
        // x's statement: the last one opened before the leaf "id" x; nothing but tokens between.
        size_t leaf = 0;
        while (leaf < calls.size() && !(calls[leaf].op == kLeaf && calls[leaf].text == "x"))
            ++leaf;
        ASSERT_LT(leaf, calls.size());
        size_t open = leaf;
        while (open > 0 && calls[open].op != kOpenStatement)
            --open;
        ASSERT_EQ(calls[open].op, kOpenStatement);
        EXPECT_EQ(calls[open].line, c.line);
        EXPECT_EQ(calls[leaf].line, c.line);
        for (size_t i = open + 1; i < leaf; ++i)
            EXPECT_TRUE(calls[i].op == kNextToken || (calls[i].op == kOpen && calls[i].name == "expr"))
                << "call " << calls[i].op << " inside the statement";
    }
}

TEST(GrammarPositions, ExpressionOpensAtTheSymbolBeforeIt)
{
    // The '(' and the ';' move their statement; the condition's expression opens at the '(' line,
    // an expression after "return" at the line of the return, one that begins a statement at the
    // statement's first token.
    EXPECT_EQ(TreeOf("if\n(\na)\nx\n;"),
              "statement@2(\"if\" expr@2(\"(\" id@3(\"a\")) \")\" statement@5(expr@4(id@4(\"x\") \"x\")))");
    EXPECT_EQ(TreeOf("return\nx;"), "statement@2(\"return\" expr@1(id@2(\"x\")))");
}

struct ErrorCase {
    const char* name;
    std::string script;
    std::vector<std::string> errors;
};

void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.script;
}

class ErrorTable : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTable, Messages)
{
    std::vector<std::string> errors;
    TreeOf(GetParam().script, &errors);
    EXPECT_EQ(errors, GetParam().errors);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, ErrorTable,
    ::testing::Values(
        ErrorCase{"New", "new", {"parse error, expecting `T_identifier' or `T_this'"}},
        ErrorCase{"FunctionName", "function f", {"parse error, expecting `'('' or `'{''"}},
        ErrorCase{"MissingSemicolon", "x = 1 2;", {"parse error, expecting `';''"}},
        ErrorCase{"Break", "break", {"parse error, expecting `';''"}},
        ErrorCase{"ManyAcceptable", "for (", {"parse error"}},
        ErrorCase{"ReservedWord", "try { x(); } catch (e) {}",
                  {"parse error", "parse error", "parse error, expecting `';''"}},
        ErrorCase{"Valid", "function f() { return; }\nf();", {}}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST(GrammarErrors, ErrorLeafAtTheCurrentToken)
{
    ScriptRun run("try {\n x(); } catch (e) {}");
    run.Parse();
    const std::vector<Call>& calls = run.Parser().Calls();
    auto first = std::find_if(calls.begin(), calls.end(), [](const Call& call) { return call.op == kReportError; });
    ASSERT_NE(first, calls.end());
    EXPECT_EQ(first->tokenText, "try");
    EXPECT_EQ(first->line, 1);
    // The error ends the statement (its terminator is the error) and 2 begins the next one.
    EXPECT_EQ(TreeOf("x = 1\n\n2;"),
              "statement@1(expr@1(id@1(\"x\") op-assign@1(\"=\") lit-int@1(\"1\") \"11\") "
              "error@3(\"parse error, expecting `';''\")) statement@3(expr@3(lit-int@3(\"2\")))");
}

TEST(GrammarErrors, RecoveryClosesTheElementsOfDiscardedSymbols)
{
    // The function, block, statement and expression opened before the error close as the parser
    // discards them: g is not nested in f.
    EXPECT_EQ(TreeOf("function f() {\nx = a +;\n}\nfunction g() {}"),
              "function@1{name=f}(id@1(\"f\") block@1(\"{\" statement@2(expr@2(id@2(\"x\") op-assign@2(\"=\") "
              "id@2(\"a\") op-add@2(\"+\") error@2(\"parse error\"))) \";\")) \"}\" "
              "function@4{name=g}(id@4(\"g\") block@4())");
    // An expression before a ',' is closed already when the parser discards its start.
    EXPECT_EQ(TreeOf("x = a, ;\ny;"),
              "statement@1(expr@1(id@1(\"x\") op-assign@1(\"=\") id@1(\"a\")) expr@1(error@1(\"parse error\"))) "
              "\";\" statement@2(expr@2(id@2(\"y\")))");
}

TEST(GrammarErrors, ManyErrorsStayBalanced)
{
    std::string script;
    for (int i = 0; i < 2000; ++i)
        script += "function f" + std::to_string(i) + "() { if (x y { z = ; } ) + }\n";
    std::vector<std::string> errors;
    TreeOf(script, &errors);
    EXPECT_GT(errors.size(), 2000u);
}

// The stacks start small and grow (the parser's answer 0), up to their limit: then one
// "parser stack overflow", and every element the parse opened is closed again.
TEST(GrammarLimits, StackGrowsToItsLimit)
{
    struct Case {
        std::string script;
        int result;
    };
    auto statements = [](int count) {
        std::string script = "{";
        for (int i = 0; i < count; ++i)
            script += "x;\n";
        return script + "}";
    };
    auto chain = [](int count) {
        std::string script = "x = \"a\"";
        for (int i = 0; i < count; ++i)
            script += " + \"b\"";
        return script + ";";
    };
    const std::vector<Case> cases = {
        {"x = " + std::string(3000, '(') + "a" + std::string(3000, ')') + ";", 0},
        {statements(9000), 0},
        {chain(4500), 0},
        {"x = " + std::string(6000, '(') + "a" + std::string(6000, ')') + ";", 2},
        {statements(10000), 2},
        {chain(5000), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 40) + "... " + std::to_string(c.script.size()) + " bytes");
        ScriptRun run(c.script);
        ParseResult outcome = run.Parse();
        EXPECT_FALSE(outcome.threw);
        EXPECT_EQ(outcome.result, c.result);
        std::vector<std::string> errors = run.Parser().Errors();
        if (c.result == 2)
            EXPECT_EQ(errors, std::vector<std::string>{"parser stack overflow"});
        else
            EXPECT_TRUE(errors.empty());
        EXPECT_EQ(run.Parser().Depth(), 0);
        EXPECT_GE(run.Parser().LeastDepth(), 0);
    }
}

// A read error or a builder error deep in the parse ends it: nothing more reaches the builder (no
// message for the forced end, no element closed), and Parse throws the error itself.
TEST(GrammarFailures, ErrorsEndTheParseAndComeOutAfterIt)
{
    const std::string script = "x = " + std::string(1000, '(') + "a" + std::string(1000, ')') + ";";
    ScriptRun reading(script, ScriptRun::FailAfter{600});
    ParseResult read = reading.Parse();
    EXPECT_TRUE(read.threw);
    EXPECT_EQ(read.errorCode, 0xE000Au);
    EXPECT_EQ(read.errorText, "YY_INPUT() in flex scanner failed\n");

    ScriptRun building(script);
    building.Parser().FailBeyondDepth(400);
    ParseResult built = building.Parse();
    EXPECT_TRUE(built.threw);
    EXPECT_EQ(built.errorText, "builder failure\n");

    for (ScriptRun* run : {&reading, &building}) {
        RecordingParser& parser = run->Parser();
        EXPECT_TRUE(parser.Errors().empty());
        EXPECT_GT(parser.Depth(), 200);
        EXPECT_EQ(parser.Depth(), parser.MostDepth());
    }
    EXPECT_EQ(building.Parser().Depth(), 400);
}

} // namespace
} // namespace script_test
