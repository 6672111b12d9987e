// The script scanner alone: the tokens, comments, line-break texts and lines it hands the tree
// builder, over short scripts; long tokens that must come out whole; every keyword, reserved
// word and operator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "RecordingParser.h"
#include "foundation/Error.h"

namespace script_test {
namespace {

// One table row. name becomes the test's name through the generator lambda at the end of the
// instantiation, script is the whole input, and tokens is the expected Tokens() rendering, with
// items separated by single spaces and each token's line after '@'.
struct ScanCase {
    const char* name;
    std::string script;
    std::string tokens;
};

// gtest calls this to print a failing parameter. Only the script is printed, so a failure message
// shows the input rather than the struct's raw bytes.
void PrintTo(const ScanCase& c, std::ostream* out)
{
    *out << c.script;
}

class ScanTable : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, Tokens)
{
    // A fresh ScriptRun per row, so line counts and recorded calls start over for each script.
    ScriptRun run(GetParam().script);
    // Scan reads tokens until the scanner returns 0 and then renders the tokens, comments and
    // line-break texts; line-break texts carry no line number.
    EXPECT_EQ(run.Scan(), GetParam().tokens);
}

// Rows pin the scanner's edges. For example, '1.5e3' gives T_float "1.5" then identifier "e3", and
// '0x1F' gives T_int "0" then identifier "x1F", so neither exponents nor hex are read. A backslash
// does not escape a quote, so 'it\'s' ends right after the backslash. Each line break appends the
// last token's text, and "\r\n" counts as one break. Names must stay unique and valid as test
// names, since the lambda returns them unchanged.
INSTANTIATE_TEST_SUITE_P(
    Scanner, ScanTable,
    ::testing::Values(
        ScanCase{"KeywordsInAnyCase", "FUNCTION functions interval int",
                 "T_function\"FUNCTION\"@1 T_identifier\"functions\"@1 T_identifier\"interval\"@1 "
                 "T_reservedWord\"int\"@1"},
        ScanCase{"Numbers", "1.5e3 0x1F .5 7.",
                 "T_float\"1.5\"@1 T_identifier\"e3\"@1 T_int\"0\"@1 T_identifier\"x1F\"@1 '.'@1 T_int\"5\"@1 "
                 "T_float\"7.\"@1"},
        ScanCase{"OperatorsAndSkippedCharacters", "a===b>>>c>>>=d !e ~f &g ^h |i",
                 "T_identifier\"a\"@1 T_op_eq\"==\"@1 '='@1 T_identifier\"b\"@1 T_op_shr\">>\"@1 '>'@1 "
                 "T_identifier\"c\"@1 T_op_assign\">>>=\"@1 T_identifier\"d\"@1 T_identifier\"e\"@1 "
                 "T_identifier\"f\"@1 T_identifier\"g\"@1 T_identifier\"h\"@1 T_identifier\"i\"@1"},
        ScanCase{"StringsHaveNoEscapes", "x = 'it\\'s';",
                 "T_identifier\"x\"@1 '='@1 T_string\"it\\\\\"@1 T_identifier\"s\"@1"},
        ScanCase{"EmptyStringsHaveAText", "'' \"\"\n", "T_string\"\"@1 T_string\"\"@1 text\"\""},
        ScanCase{"StringLinesAreNotCounted", "\"a\nb\" c", "T_string\"a\\nb\"@1 T_identifier\"c\"@1"},
        ScanCase{"LineBreaksAppendTheLastToken", "a\r\nb\rc\nd",
                 "T_identifier\"a\"@1 text\"a\" T_identifier\"b\"@2 text\"b\" T_identifier\"c\"@3 text\"c\" "
                 "T_identifier\"d\"@4"},
        ScanCase{"BlankLinesAppendItAgain", "x;\n\n", "T_identifier\"x\"@1 ';'@1 text\";\" text\";\""},
        ScanCase{"BlockCommentAtItsFirstLine", "/* a\n b->c */ x",
                 "comment\"/* a\\n bc */\"@1 T_identifier\"x\"@2"},
        ScanCase{"LineCommentKeepsItsSlashes", "a // b */ c\r\nd // e",
                 "T_identifier\"a\"@1 comment\"// b */ c\"@1 text\"a\" T_identifier\"d\"@2 comment\"// e\"@2"},
        ScanCase{"ScriptEndAndNextScriptTag", "x </SCRIPT> junk\n<script type=t>y",
                 "T_identifier\"x\"@1 T_identifier\"y\"@2"},
        ScanCase{"MarkupCountsOnlyLfLines", "</script>\r<br>\r\n<SCRIPT\r>\ry",
                 "T_identifier\"y\"@4"},
        ScanCase{"EmptyScriptTagReturnsToMarkup", "</script><script/>y<script>z", "T_identifier\"z\"@1"},
        ScanCase{"ScriptTagWithoutEnd", "x </script><script src=a.js y", "T_identifier\"x\"@1"},
        // As specified: the comment is dropped and the first line stays where it began.
        ScanCase{"ScriptEndInsideBlockComment", "/* a\n</script> x\ny",
                 "T_identifier\"x\"@1 text\"x\" T_identifier\"y\"@2"},
        ScanCase{"UnterminatedBlockComment", "a /* open", "T_identifier\"a\"@1"},
        ScanCase{"UnterminatedString", "a 'open\nmore", "T_identifier\"a\"@1"},
        ScanCase{"HighBytesSkippedInCodeKeptInText", "a\xC3\xA9z '\xC3\xA9' /*\xFF*/",
                 "T_identifier\"a\"@1 T_identifier\"z\"@1 T_string\"\\xC3\\xA9\"@1 comment\"/*\\xFF*/\"@1"},
        ScanCase{"NulKeptInString", std::string("'a\0b' x\0y", 9),
                 "T_string\"a\\x00b\"@1 T_identifier\"x\"@1 T_identifier\"y\"@1"},
        ScanCase{"ArrowsSkipped", "a->b <!- c", "T_identifier\"a\"@1 T_identifier\"b\"@1 T_identifier\"c\"@1"},
        // HTML comment markers: "<!--" anywhere and "-->" first on a line skip the rest of the line.
        ScanCase{"OpeningMarker", "a <!-- b\nc", "T_identifier\"a\"@1 text\"a\" T_identifier\"c\"@2"},
        ScanCase{"ClosingMarkerAfterBlanks", "a\n \t--> b\rc",
                 "T_identifier\"a\"@1 text\"a\" text\"a\" T_identifier\"c\"@3"},
        ScanCase{"ClosingMarkerAtStart", "-->x\ny", "T_identifier\"y\"@2"},
        ScanCase{"ClosingMarkerInsideALine", "x-->0", "T_identifier\"x\"@1 T_op_mm\"--\"@1 '>'@1 T_int\"0\"@1"},
        ScanCase{"ClosingMarkerAfterOtherCharacters", "a\n!-->=b",
                 "T_identifier\"a\"@1 text\"a\" T_op_mm\"--\"@2 T_op_gte\">=\"@2 T_identifier\"b\"@2"}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Every keyword and reserved word is checked in four spellings on one line: as written,
// upper-cased (still the same token, keeping its upper-case text), with an 'x' suffix, and with a
// '_' prefix; the last two must be plain identifiers.
TEST(ScannerWords, KeywordsAndReservedWords)
{
    const std::vector<std::pair<std::string, std::string>> words = {
        {"break", "T_break"},       {"case", "T_case"},     {"continue", "T_continue"}, {"default", "T_default"},
        {"delete", "T_delete"},     {"do", "T_do"},         {"each", "T_each"},         {"else", "T_else"},
        {"for", "T_for"},           {"function", "T_function"}, {"if", "T_if"},         {"in", "T_in"},
        {"new", "T_new"},           {"return", "T_return"}, {"switch", "T_switch"},     {"this", "T_this"},
        {"typeof", "T_typeof"},     {"var", "T_var"},       {"while", "T_while"},       {"with", "T_with"},
        {"null", "T_null"},         {"true", "T_true"},     {"false", "T_false"}};
    const std::vector<std::string> reserved = {
        "catch", "finally", "instanceof", "throw", "try", "void", "abstract", "boolean", "byte", "char",
        "class", "const", "debugger", "double", "enum", "export", "extends", "final", "float", "goto",
        "implements", "import", "int", "interface", "long", "native", "package", "private", "protected",
        "public", "short", "static", "super", "synchronized", "throws", "transient", "volatile"};
    // A word dropped from the list changes the count, so the list cannot shrink unnoticed.
    ASSERT_EQ(reserved.size(), 37u);
    auto expectWord = [](const std::string& word, const std::string& token) {
        std::string upper = word;
        // The cast to unsigned char keeps std::toupper defined for bytes above 127.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // For "do" the script is "do DO dox _do" and the expected text is T_do"do"@1 T_do"DO"@1
        // T_identifier"dox"@1 T_identifier"_do"@1.
        ScriptRun run(word + " " + upper + " " + word + "x _" + word);
        EXPECT_EQ(run.Scan(), token + "\"" + word + "\"@1 " + token + "\"" + upper + "\"@1 T_identifier\"" + word +
                                  "x\"@1 T_identifier\"_" + word + "\"@1");
    };
    for (const auto& [word, token] : words)
        expectWord(word, token);
    for (const std::string& word : reserved)
        expectWord(word, "T_reservedWord");
}

TEST(ScannerWords, Operators)
{
    // Blanks separate the operators, so each one is matched alone. All compound assignments share
    // T_op_assign and keep their own text, while single characters come back as their own code and
    // print with no text.
    ScriptRun run("++ -- && || == != <= >= >> << += -= *= /= %= <<= >>= >>>= &= ^= |= "
                  "< > + - * / % = . , ; : { } ( ) [ ] ?");
    EXPECT_EQ(run.Scan(),
              "T_op_pp\"++\"@1 T_op_mm\"--\"@1 T_op_and\"&&\"@1 T_op_or\"||\"@1 T_op_eq\"==\"@1 T_op_ne\"!=\"@1 "
              "T_op_lte\"<=\"@1 T_op_gte\">=\"@1 T_op_shr\">>\"@1 T_op_shl\"<<\"@1 T_op_assign\"+=\"@1 "
              "T_op_assign\"-=\"@1 T_op_assign\"*=\"@1 T_op_assign\"/=\"@1 T_op_assign\"%=\"@1 "
              "T_op_assign\"<<=\"@1 T_op_assign\">>=\"@1 T_op_assign\">>>=\"@1 T_op_assign\"&=\"@1 "
              "T_op_assign\"^=\"@1 T_op_assign\"|=\"@1 '<'@1 '>'@1 '+'@1 '-'@1 '*'@1 '/'@1 '%'@1 '='@1 '.'@1 "
              "','@1 ';'@1 ':'@1 '{'@1 '}'@1 '('@1 ')'@1 '['@1 ']'@1 '?'@1");
}

// Texts longer than one bounded match come out as the one token or comment an unbounded rule
// would give, with every byte.
TEST(ScannerLongTokens, JoinedWhole)
{
    // Script and its expected Tokens() rendering, as in the table rows.
    struct Case {
        std::string script;
        std::string tokens;
    };
    // id200 starts with '_' so it is an identifier from its first byte. text is only 'x' bytes
    // with no quote, newline or comment marker, so only the delimiters added around it can end a
    // token.
    std::string id64(64, 'a'), id200 = "_" + std::string(199, 'b'), digits100(100, '7'), text(1000, 'x');
    std::string blockText;
    // Each line holds '*-', '<' and '->', and none of them closes the comment.
    for (int i = 0; i < 100; ++i)
        blockText += "line *- < ->\n";
    std::string blockKept;
    // Expected kept text: the two-character '->' is dropped, as 'b->c' becomes 'bc' in the
    // BlockCommentAtItsFirstLine row, while '*-' and '<' stay and each newline shows as the
    // escaped \n.
    for (int i = 0; i < 100; ++i)
        blockKept += "line *- < \\n";
    const std::vector<Case> cases = {
        {id64 + "(", "T_identifier\"" + id64 + "\"@1 '('@1"},
        {id64 + "1 x", "T_identifier\"" + id64 + "1\"@1 T_identifier\"x\"@1"},
        {id200 + ";", "T_identifier\"" + id200 + "\"@1 ';'@1"},
        {id200, "T_identifier\"" + id200 + "\"@1"},
        {digits100 + " 1", "T_int\"" + digits100 + "\"@1 T_int\"1\"@1"},
        {digits100, "T_int\"" + digits100 + "\"@1"},
        {digits100 + "." + digits100 + "e", "T_float\"" + digits100 + "." + digits100 + "\"@1 T_identifier\"e\"@1"},
        {"1." + digits100 + ".", "T_float\"1." + digits100 + "\"@1 '.'@1"},
        {std::string(64, '1') + ".5", "T_float\"" + std::string(64, '1') + ".5\"@1"},
        {std::string(64, '1') + "x", "T_int\"" + std::string(64, '1') + "\"@1 T_identifier\"x\"@1"},
        {"'" + text + "\n" + text + "' z", "T_string\"" + text + "\\n" + text + "\"@1 T_identifier\"z\"@1"},
        {"\"" + text + "'\" z", "T_string\"" + text + "'\"@1 T_identifier\"z\"@1"},
        {"// " + text + "\nz", "comment\"// " + text + "\"@1 T_identifier\"z\"@2"},
        {"/*" + blockText + "*/z", "comment\"/*" + blockKept + "*/\"@1 T_identifier\"z\"@101"},
        {"<!-- " + text + "\nz", "T_identifier\"z\"@2"},
    };
    for (const Case& c : cases) {
        // Only the first 80 bytes go into the trace, since these scripts run to thousands of
        // bytes.
        SCOPED_TRACE(c.script.substr(0, 80));
        ScriptRun run(c.script);
        EXPECT_EQ(run.Scan(), c.tokens);
    }
}

// Tokens and comments of megabytes come out whole (each matched in bounded pieces).
TEST(ScannerLongTokens, Megabytes)
{
    // Each long piece is 3 << 20 = 3,145,728 bytes.
    const size_t size = 3u << 20;
    // Four long texts in one script: an identifier ('a' plus size 'i's), a string, a line comment,
    // and an unterminated block comment at the very end.
    std::string script = "a" + std::string(size, 'i') + " = '" + std::string(size, 's') + "'; // " +
                         std::string(size, 'c') + "\nx /*" + std::string(size, 'o');
    ScriptRun run(script);
    JsValue value;
    JsLocation location;
    std::vector<size_t> lengths;
    // NextToken is called directly instead of through Scan, so only text lengths are kept rather
    // than rendering multi-megabyte strings into a comparison.
    while (run.Parser().NextToken(&value, &location) != 0)
        lengths.push_back(value.text.size());
    // Identifier size+1, '=' 1, the string's content without quotes size, ';' 1 and x 1. The
    // comment is not a token, and the unterminated block comment yields nothing, as in the
    // UnterminatedBlockComment row.
    EXPECT_EQ(lengths, (std::vector<size_t>{size + 1, 1, size, 1, 1}));
    const std::vector<Call>& calls = run.Parser().Calls();
    // The line comment reaches the builder through Comment, not NextToken, so it is looked up
    // among the recorded calls.
    auto comment = std::find_if(calls.begin(), calls.end(), [](const Call& call) { return call.op == kComment; });
    ASSERT_NE(comment, calls.end());
    // size+3, because the three-byte "// " prefix is kept with the comment text.
    EXPECT_EQ(comment->text.size(), size + 3);
    // The script's only newline ends the line comment; the long texts add no lines.
    EXPECT_EQ(location.last_line, 2);
}

TEST(ScannerFailure, ReadErrorIsTheScannersError)
{
    // Nine bytes cover "x = 1;\ny ", so x, '=', 1, ';' and y arrive whole before the read fails.
    ScriptRun run("x = 1;\ny = 2;\n", ScriptRun::FailAfter{9});
    JsValue value;
    JsLocation location;
    int tokens = 0;
    try {
        while (run.Parser().NextToken(&value, &location) != 0)
            ++tokens;
        FAIL() << "no error";
    } catch (CError* error) {
        CErrorHolder held(error);
        EXPECT_EQ(held->GetCode(), 0xE000Au);
        EXPECT_EQ(held->GetText(), "YY_INPUT() in flex scanner failed\n");
    }
    // Checked outside the try, so it counts the tokens returned before the throw.
    EXPECT_EQ(tokens, 5);
}

} // namespace
} // namespace script_test
